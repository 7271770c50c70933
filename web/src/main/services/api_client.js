// The client of the remote service: its headers, the token renewal from the
// "authorization" reply header, the 401 rules and the failure texts.
import axios from 'axios';

export const API_TIMEOUT_MS = 15000;
export const EXPIRED_TEXT = '登录已过期，请重新登录';
const LOGIN_PATH = '/auth/login';

export class ServiceError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

function apiInfoHeader(store) {
  const { userId, phone, ...info } = store.apiInfo ?? {};
  void userId;
  void phone;
  if (store.hasLogin && store.userId) {
    info.userId = store.userId;
    info.phone = store.userInfo?.phoneNo ?? '';
  }
  return JSON.stringify(info);
}

function headerValue(headers, name) {
  if (!headers) return undefined;
  if (typeof headers.get === 'function') return headers.get(name) ?? undefined;
  return headers[name];
}

// onExpired: called once the store was cleared by a 401 (the page routes to login).
export function createApiClient({ store, baseURL, onExpired = () => {}, timeout = API_TIMEOUT_MS, adapter }) {
  const client = axios.create({ baseURL, timeout, headers: { Accept: 'application/json' }, adapter });

  client.interceptors.request.use((config) => {
    config.headers.set('apiInfo', apiInfoHeader(store));
    if (store.hasLogin && store.authorization) config.headers.set('authorization', store.authorization);
    else config.headers.delete('authorization');
    config.sentWith = { userId: store.userId, token: store.authorization };
    return config;
  });

  function renewToken(config, headers) {
    const token = headerValue(headers, 'authorization');
    if (typeof token !== 'string' || token.trim() === '') return;
    const sent = config?.sentWith ?? {};
    const current = store.hasLogin && sent.userId === store.userId && sent.token === store.authorization;
    if (current || config?.url === LOGIN_PATH) store.setAuthorization(token.trim());
  }

  function expire() {
    store.clearLoginUser();
    onExpired();
    return Promise.reject(new ServiceError(EXPIRED_TEXT, 401));
  }

  client.interceptors.response.use(
    (response) => {
      renewToken(response.config, response.headers);
      if (response.data && response.data.code === 401) return expire();
      return response;
    },
    (error) => {
      const response = error.response;
      if (response) renewToken(response.config ?? error.config, response.headers);
      if (response?.status === 401 || response?.data?.code === 401) return expire();
      let message;
      if (response?.data?.message) message = response.data.message;
      else if (error.code === 'ECONNABORTED' || error.code === 'ETIMEDOUT') message = '请求超时，请稍后重试';
      else if (response) message = `请求失败（${response.status}）`;
      else message = '网络连接失败，请检查网络';
      return Promise.reject(new ServiceError(message, response?.status));
    },
  );
  return client;
}

// One endpoint call: the envelope's code 0 or 200 is success, anything else fails
// with the service's message or the endpoint's own text.
export async function callEndpoint(request, defaultText) {
  let response;
  try {
    response = await request;
  } catch (error) {
    throw error instanceof ServiceError ? error : new ServiceError(error?.message || defaultText);
  }
  const body = response.data ?? {};
  if (body.code !== 0 && body.code !== 200) throw new ServiceError(body.message || defaultText);
  return body.data;
}
