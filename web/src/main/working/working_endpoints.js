// The service endpoints of the working page: platforms, a platform's game
// configuration and the record of a game chosen under a typed platform name.
import { callEndpoint, ServiceError } from '../services/api_client.js';

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

export function makeWorkingEndpoints(client) {
  return {
    async queryGamePlatforms() {
      const data = await callEndpoint(client.get('/game/queryGamePlatform'), '获取游戏平台失败');
      if (!Array.isArray(data)) throw new ServiceError('游戏平台数据格式不正确');
      return data;
    },
    async queryGameCfg(platformId) {
      const data = await callEndpoint(client.get('/pcGame/queryGameCfg', { params: { platformId } }), '获取游戏配置失败');
      if (!isObject(data)) throw new ServiceError('游戏配置数据不完整');
      return data;
    },
    async recordGameOption(record) {
      await callEndpoint(client.post('/other/gameOptionRecord', record), '记录游戏选择失败');
    },
  };
}
