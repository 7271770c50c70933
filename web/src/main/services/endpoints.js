// The service endpoints the main page frame uses.
import { callEndpoint, ServiceError } from './api_client.js';
import { BUILD_VERSION } from '../version.js';

function isObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

export function makeEndpoints(client, store) {
  return {
    // true: a newer version exists.
    async checkVersion() {
      const data = await callEndpoint(
        client.post('/pcGame/checkVersion', null, {
          params: { buildVersion: BUILD_VERSION, userId: store.hasLogin && store.userId ? store.userId : 0 },
        }),
        '检查更新失败，请稍后重试',
      );
      if (data === '1' || data === 1) return true;
      if (data === '0' || data === 0) return false;
      throw new ServiceError('版本检查返回数据不正确');
    },
    async getUserInfo(userId) {
      const data = await callEndpoint(client.get('/users/getUserInfo', { params: { userId } }), '获取用户信息失败');
      if (!isObject(data) || data.userId === undefined || data.userId === null) throw new ServiceError('用户信息数据不完整');
      return data;
    },
    async getCaptcha() {
      const data = await callEndpoint(client.post('/captcha/get'), '获取验证码失败');
      const keys = ['originalImageBase64', 'jigsawImageBase64', 'token', 'secretKey'];
      if (!isObject(data) || keys.some((k) => typeof data[k] !== 'string' || data[k] === '')) {
        throw new ServiceError('验证码图片或密钥数据不完整，请重试');
      }
      return data;
    },
    async checkCaptcha(pointJson, token) {
      const data = await callEndpoint(client.post('/captcha/check', { pointJson, token }), '验证码校验失败，请重试');
      if (!isObject(data) || data.result !== true || typeof data.token !== 'string') throw new ServiceError('验证码校验失败，请重试');
      return data;
    },
    async sendSmsCode(mobile, captchaVerification) {
      await callEndpoint(
        client.post('/captcha/verify', { mobile, type: 'login', captchaVerification }),
        '验证码校验失败或短信发送失败，请重试',
      );
    },
    async login(phone, smsCode) {
      const form = new URLSearchParams({ phone, plat: 'pc', smsCode });
      const data = await callEndpoint(
        client.post('/auth/login', form, { headers: { 'Content-Type': 'application/x-www-form-urlencoded' } }),
        '登录失败，请稍后重试',
      );
      if (!isObject(data) || data.userId === undefined || data.userId === null) throw new ServiceError('登录响应缺少 userId');
      return data;
    },
  };
}
