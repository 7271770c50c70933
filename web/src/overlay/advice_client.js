// The remote advice service: how many points to bid (scene 1) and which cards to
// play (scene 2).
export const ADVICE_PATH = '/pcGame/doudizhuJaoLianApi';
export const ADVICE_TIMEOUT_MS = 15000;

function adviceUserId(store) {
  const apiInfo = store.apiInfo && typeof store.apiInfo === 'object' ? store.apiInfo : {};
  const raw = store.userId ?? apiInfo.userId;
  const id = Number(raw);
  return Number.isInteger(id) && id > 0 ? raw : null;
}

function failureText(error) {
  const body = error?.response?.data;
  return body?.message || body?.msg || error?.message || '建议接口请求失败';
}

export async function requestAdvice({ axios, baseUrl, store, authorization, scene, params, signal }) {
  if (!axios) throw new Error('Axios 未加载');
  const userId = adviceUserId(store);
  if (userId === null) throw new Error('localStorage 中缺少有效 userId');
  const headers = { Accept: 'application/json' };
  if (authorization) headers.authorization = authorization;
  const apiInfo = store.apiInfo;
  if (apiInfo !== undefined && apiInfo !== null && apiInfo !== '') {
    const text = typeof apiInfo === 'string' ? apiInfo : JSON.stringify(apiInfo);
    if (text !== '' && text !== '{}') headers.apiInfo = text;
  }
  let reply;
  try {
    reply = await axios.post(baseUrl + ADVICE_PATH, null, {
      params: { params: JSON.stringify(params), scene: String(scene), userId },
      headers,
      timeout: ADVICE_TIMEOUT_MS,
      signal,
    });
  } catch (error) {
    const wrapped = new Error(failureText(error));
    wrapped.cause = error;
    wrapped.aborted = error?.name === 'CanceledError' || error?.code === 'ERR_CANCELED' || signal?.aborted === true;
    throw wrapped;
  }
  const body = reply?.data ?? {};
  if (body.code !== undefined && body.code !== null && body.code !== 0 && body.code !== 200) {
    throw new Error(body.message || body.msg || '建议接口返回失败');
  }
  if (typeof body.data === 'string') {
    try {
      return JSON.parse(body.data);
    } catch {
      throw new Error('建议接口返回数据格式不正确');
    }
  }
  return body.data;
}
