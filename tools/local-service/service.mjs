// The local stand-in for the remote service: every endpoint the pages call, the
// {code, message, data} envelope, the authorization rules and CORS for the
// program's own page origin, from fixture files. Switches let tests ask for 401
// replies, errors, delays and stale (held back) replies; every request is logged.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { PICTURE, TOLERANCE_PX, decryptText, makePuzzle } from './captcha.mjs';
import { bidAdvice, playAdvice } from './advice.mjs';

export const API_PREFIX = '/qvxapi/qvx';
const PAGE_ORIGIN = 'saucer://embedded';
const LOOPBACK_ORIGIN = /^https?:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d+)?$/;
const PUBLIC_PATHS = new Set(['/pcGame/checkVersion', '/captcha/get', '/captcha/check', '/captcha/verify', '/auth/login']);
const PHONE = /^1[3-9]\d{9}$/;
const LOG_LIMIT = 2000;
const STALE_HOLD_MS = 3000;

export function defaultSwitches() {
  return {
    unauthorized: 'off', // 'body': code 401 in an HTTP 200 reply; 'status': HTTP 401
    errors: {}, // path -> {code, message, status}
    delays: {}, // path -> milliseconds ('*' for every path)
    stale: false, // hold an advice reply back until a newer advice request was answered
    renewToken: false, // every authorised reply carries a fresh token
    adviceAsText: false, // advice data as JSON text instead of an object
    newVersion: false, // the version check reports a newer version
  };
}

function readJson(path) {
  return JSON.parse(readFileSync(path, 'utf8'));
}

function token() {
  return randomBytes(18).toString('base64url');
}

export function createService({ fixturesDir, smsCode = '123456' }) {
  const platforms = readJson(join(fixturesDir, 'platforms.json'));
  const state = {
    switches: defaultSwitches(),
    log: [],
    tokens: new Map(), // token -> userId
    users: new Map(), // userId -> user record
    phones: new Map(), // phone -> userId
    puzzles: new Map(), // token -> puzzle
    checked: new Map(), // captcha token -> {secretKey, point}
    smsSent: new Set(),
    heldAdvice: [],
    gameOptionRecords: [],
  };

  function userFor(phone) {
    let userId = state.phones.get(phone);
    if (!userId) {
      userId = 10001 + state.phones.size;
      state.phones.set(phone, userId);
      state.users.set(userId, { userId, phoneNo: phone, nickName: `用户${phone.slice(-4)}`, vipLevel: 0 });
    }
    return state.users.get(userId);
  }

  // Earlier tokens stay valid: requests already on their way still carry them.
  function issueToken(userId) {
    const t = token();
    state.tokens.set(t, userId);
    return t;
  }
  state.issueToken = issueToken;

  const ok = (data = null) => ({ code: 0, message: 'success', data });
  const fail = (code, message) => ({ code, message, data: null });

  const routes = {
    'POST /pcGame/checkVersion': () => ok(state.switches.newVersion ? '1' : '0'),
    'GET /users/getUserInfo': ({ query, userId }) => {
      if (String(query.userId) !== String(userId)) return fail(403, '无权查看该用户');
      return ok(state.users.get(userId));
    },
    'POST /captcha/get': () => {
      const puzzle = makePuzzle();
      state.puzzles.set(puzzle.token, puzzle);
      const { originalImageBase64, jigsawImageBase64, token: t, secretKey } = puzzle;
      return ok({ originalImageBase64, jigsawImageBase64, token: t, secretKey, width: PICTURE.width, height: PICTURE.height });
    },
    'POST /captcha/check': ({ json }) => {
      const puzzle = state.puzzles.get(json?.token);
      if (!puzzle) return fail(6110, '验证码已失效，请重新获取');
      state.puzzles.delete(json.token);
      let point;
      try {
        point = JSON.parse(decryptText(String(json.pointJson ?? ''), puzzle.secretKey));
      } catch {
        return fail(6111, '验证码校验失败，请重试');
      }
      if (!(Math.abs(Number(point?.x) - puzzle.holeX) <= TOLERANCE_PX)) return fail(6111, '验证码校验失败，请重试');
      state.checked.set(puzzle.token, { secretKey: puzzle.secretKey, point });
      return ok({ result: true, token: puzzle.token });
    },
    'POST /captcha/verify': ({ json }) => {
      if (json?.type !== 'login' || !PHONE.test(String(json?.mobile ?? ''))) return fail(400, '请输入正确的11位手机号');
      const verified = [...state.checked.entries()].find(([t, entry]) => {
        try {
          return decryptText(String(json.captchaVerification ?? ''), entry.secretKey).startsWith(`${t}---`);
        } catch {
          return false;
        }
      });
      if (!verified) return fail(6112, '验证码校验失败或短信发送失败，请重试');
      state.checked.delete(verified[0]);
      state.smsSent.add(json.mobile);
      return ok(null);
    },
    'POST /auth/login': ({ form }, reply) => {
      const phone = String(form.phone ?? '');
      if (!PHONE.test(phone)) return fail(400, '请输入正确的11位手机号');
      if (!state.smsSent.has(phone) || form.smsCode !== smsCode) return fail(1001, '短信验证码错误');
      const user = userFor(phone);
      reply.headers.authorization = issueToken(user.userId);
      return ok(user);
    },
    'GET /game/queryGamePlatform': () => ok(platforms),
    'GET /pcGame/queryGameCfg': ({ query }) => {
      const id = String(query.platformId ?? '');
      const path = join(fixturesDir, 'game-configs', `${id}.json`);
      if (!/^\d+$/.test(id) || !existsSync(path)) return fail(404, '游戏平台不存在');
      return ok(readJson(path));
    },
    'POST /other/gameOptionRecord': ({ json }) => {
      state.gameOptionRecords.push(json);
      return ok(null);
    },
    'POST /pcGame/doudizhuJaoLianApi': ({ query }) => {
      let params;
      try {
        params = JSON.parse(String(query.params ?? ''));
      } catch {
        return fail(400, '参数 params 不是 JSON');
      }
      const scene = String(query.scene ?? '');
      if (scene !== '1' && scene !== '2') return fail(400, '未知场景');
      const data = scene === '1' ? bidAdvice(params) : playAdvice(params);
      return ok(state.switches.adviceAsText ? JSON.stringify(data) : data);
    },
  };

  return { state, routes, userFor, issueToken, handle: (req, res) => handle(state, routes, req, res) };
}

function corsHeaders(origin) {
  if (!origin || !(origin === PAGE_ORIGIN || LOOPBACK_ORIGIN.test(origin))) return {};
  return {
    'Access-Control-Allow-Origin': origin,
    Vary: 'Origin',
    'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
    'Access-Control-Allow-Headers': 'authorization, apiInfo, content-type, accept',
    'Access-Control-Expose-Headers': 'authorization',
    'Access-Control-Max-Age': '600',
  };
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    let size = 0;
    req.on('data', (part) => {
      size += part.length;
      if (size > 1 << 20) {
        reject(new Error('body too large'));
        req.destroy();
      } else parts.push(part);
    });
    req.on('end', () => resolve(Buffer.concat(parts).toString('utf8')));
    req.on('error', reject);
  });
}

function send(res, status, headers, body) {
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', ...headers });
  res.end(JSON.stringify(body));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function handleControl(state, req, res, url, text) {
  if (url.pathname === '/__log') {
    if (req.method === 'DELETE') state.log.length = 0;
    return send(res, 200, {}, state.log);
  }
  if (url.pathname === '/__control/reset') {
    state.switches = defaultSwitches();
    state.log.length = 0;
    return send(res, 200, {}, state.switches);
  }
  if (req.method === 'POST') {
    let patch;
    try {
      patch = JSON.parse(text || '{}');
    } catch {
      return send(res, 400, {}, { error: 'control body is not JSON' });
    }
    const known = defaultSwitches();
    const unknown = Object.keys(patch).filter((k) => !(k in known));
    if (unknown.length > 0) return send(res, 400, {}, { error: `unknown switches: ${unknown.join(', ')}` });
    Object.assign(state.switches, patch);
  }
  return send(res, 200, {}, state.switches);
}

async function handle(state, routes, req, res) {
  const url = new URL(req.url, 'http://127.0.0.1');
  let text = '';
  try {
    text = req.method === 'POST' ? await readBody(req) : '';
  } catch {
    return send(res, 413, {}, { code: 413, message: '请求体过大', data: null });
  }
  if (url.pathname.startsWith('/__')) return handleControl(state, req, res, url, text);

  const cors = corsHeaders(req.headers.origin);
  if (req.method === 'OPTIONS') {
    res.writeHead(204, cors);
    return res.end();
  }
  const path = url.pathname.startsWith(API_PREFIX) ? url.pathname.slice(API_PREFIX.length) : null;
  const query = Object.fromEntries(url.searchParams);
  const contentType = String(req.headers['content-type'] ?? '');
  let json = null;
  let form = {};
  if (contentType.includes('application/json') && text) {
    try {
      json = JSON.parse(text);
    } catch {
      json = null;
    }
  } else if (contentType.includes('application/x-www-form-urlencoded')) {
    form = Object.fromEntries(new URLSearchParams(text));
  }
  const entry = {
    time: Date.now(),
    method: req.method,
    path: path ?? url.pathname,
    query,
    authorization: req.headers.authorization ?? null,
    apiInfo: req.headers.apiinfo ?? null,
    origin: req.headers.origin ?? null,
    body: json ?? (Object.keys(form).length > 0 ? form : text || null),
  };
  state.log.push(entry);
  if (state.log.length > LOG_LIMIT) state.log.shift();

  const route = path === null ? undefined : routes[`${req.method} ${path}`];
  const switches = state.switches;
  const reply = { status: 200, headers: { ...cors } };
  const delay = Number(switches.delays[path] ?? switches.delays['*'] ?? 0);
  if (delay > 0) await sleep(Math.min(delay, 60000));

  let body;
  if (!route) {
    body = { code: 404, message: `未知接口 ${req.method} ${url.pathname}`, data: null };
    reply.status = 404;
  } else if (switches.errors[path]) {
    const e = switches.errors[path];
    body = { code: e.code ?? 500, message: e.message ?? '服务内部错误', data: null };
    reply.status = e.status ?? 200;
  } else {
    const userId = state.tokens.get(String(req.headers.authorization ?? ''));
    const needsLogin = !PUBLIC_PATHS.has(path);
    if (needsLogin && (switches.unauthorized !== 'off' || userId === undefined)) {
      body = { code: 401, message: '登录已过期，请重新登录', data: null };
      if (switches.unauthorized === 'status') reply.status = 401;
    } else {
      body = route({ query, json, form, userId }, reply);
      if (needsLogin && switches.renewToken) reply.headers.authorization = state.issueToken(userId);
    }
  }
  entry.replyCode = body.code;

  if (path === '/pcGame/doudizhuJaoLianApi' && switches.stale) {
    // A request with nothing held is held back; the next one is answered at once and
    // the held ones go out after it, so that they arrive stale. A held reply that
    // nobody overtakes goes out after STALE_HOLD_MS all the same.
    const held = state.heldAdvice.splice(0);
    if (held.length > 0) {
      send(res, reply.status, reply.headers, body);
      for (const release of held) setTimeout(release, 50);
      return undefined;
    }
    const release = () => {
      clearTimeout(timer);
      const i = state.heldAdvice.indexOf(release);
      if (i >= 0) state.heldAdvice.splice(i, 1);
      send(res, reply.status, reply.headers, body);
    };
    const timer = setTimeout(release, STALE_HOLD_MS);
    state.heldAdvice.push(release);
    return undefined;
  }
  return send(res, reply.status, reply.headers, body);
}
