import { describe, expect, it } from 'vitest';
import { requestAdvice } from '../../../web/src/overlay/advice_client.js';

function fakeAxios(reply) {
  const calls = [];
  return {
    calls,
    post: async (url, body, config) => {
      calls.push({ url, body, config });
      if (reply instanceof Error) throw reply;
      return { data: reply };
    },
  };
}

const base = { baseUrl: 'http://127.0.0.1:1/qvxapi/qvx', scene: 2, params: { position: 'landlord' } };

describe('requestAdvice', () => {
  it('posts the scene, the params as JSON text and the user, with the credentials as headers', async () => {
    const axios = fakeAxios({ code: 0, data: { action: 1 } });
    const store = { apiInfo: { appId: '1', userId: 77 } };
    await expect(requestAdvice({ ...base, axios, store, authorization: 'tok' })).resolves.toEqual({ action: 1 });
    const [call] = axios.calls;
    expect(call.url).toBe('http://127.0.0.1:1/qvxapi/qvx/pcGame/doudizhuJaoLianApi');
    expect(call.body).toBeNull();
    expect(call.config.params).toEqual({ params: '{"position":"landlord"}', scene: '2', userId: 77 });
    expect(call.config.headers).toEqual({ Accept: 'application/json', authorization: 'tok', apiInfo: '{"appId":"1","userId":77}' });
    expect(call.config.timeout).toBe(15000);
  });

  it('leaves out empty credentials', async () => {
    const axios = fakeAxios({ code: 200, data: '{"best_action":["3"]}' });
    await expect(requestAdvice({ ...base, axios, store: { userId: 5, apiInfo: '' }, authorization: '' })).resolves.toEqual({
      best_action: ['3'],
    });
    expect(axios.calls[0].config.headers).toEqual({ Accept: 'application/json' });
  });

  const failures = [
    { name: 'no axios', axios: null, store: { userId: 1 }, message: 'Axios 未加载' },
    { name: 'no user', axios: fakeAxios({}), store: { userId: 0 }, message: 'localStorage 中缺少有效 userId' },
    { name: 'code with message', axios: fakeAxios({ code: 500, message: '服务繁忙' }), store: { userId: 1 }, message: '服务繁忙' },
    { name: 'code with msg', axios: fakeAxios({ code: 3, msg: '参数错误' }), store: { userId: 1 }, message: '参数错误' },
    { name: 'code alone', axios: fakeAxios({ code: 3 }), store: { userId: 1 }, message: '建议接口返回失败' },
    {
      name: 'HTTP error with a body',
      axios: fakeAxios(Object.assign(new Error('Request failed'), { response: { data: { message: '坏请求' } } })),
      store: { userId: 1 },
      message: '坏请求',
    },
    { name: 'network error', axios: fakeAxios(new Error('Network Error')), store: { userId: 1 }, message: 'Network Error' },
    { name: 'unparsable data text', axios: fakeAxios({ code: 0, data: '{' }), store: { userId: 1 }, message: '建议接口返回数据格式不正确' },
  ];
  it.each(failures)('fails: $name', async ({ axios, store, message }) => {
    await expect(requestAdvice({ ...base, axios, store })).rejects.toThrow(message);
  });
});
