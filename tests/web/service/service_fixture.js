// The local service on a free loopback port inside the test process, and the steps
// of a log-in as the main page makes them.
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createService } from '../../../tools/local-service/service.mjs';
import { encryptText } from '../../../tools/local-service/captcha.mjs';

export const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '../../../tools/local-service/fixtures');
export const PHONE = '13800001234';

export async function startService() {
  const service = createService({ fixturesDir: FIXTURES, smsCode: '123456' });
  const server = createServer((req, res) => service.handle(req, res));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const api = (path) => `${origin}/qvxapi/qvx${path}`;
  return {
    service,
    origin,
    api,
    close: () => new Promise((resolve) => server.close(resolve)),
    control: (patch) =>
      fetch(`${origin}/__control`, { method: 'POST', body: JSON.stringify(patch) }).then((r) => r.json()),
  };
}

export async function postJson(url, body, headers = {}) {
  const res = await fetch(url, { method: 'POST', headers: { 'content-type': 'application/json', ...headers }, body: JSON.stringify(body) });
  return { res, body: await res.json() };
}

// Solves the slider puzzle with the answer the service keeps, as a user would by eye.
export async function logIn(handle, phone = PHONE) {
  const { body: puzzle } = await postJson(handle.api('/captcha/get'), {});
  const { token, secretKey } = puzzle.data;
  const point = JSON.stringify({ x: handle.service.state.puzzles.get(token).holeX, y: 5 });
  const { body: checked } = await postJson(handle.api('/captcha/check'), { pointJson: encryptText(point, secretKey), token });
  const captchaVerification = encryptText(`${checked.data.token}---${point}`, secretKey);
  const { body: verified } = await postJson(handle.api('/captcha/verify'), { mobile: phone, type: 'login', captchaVerification });
  const res = await fetch(handle.api('/auth/login'), {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ phone, plat: 'pc', smsCode: '123456' }),
  });
  return { puzzle, checked, verified, res, body: await res.json(), authorization: res.headers.get('authorization') };
}
