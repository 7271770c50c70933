import { describe, expect, it } from 'vitest';
import { DEFAULT_SERVICE_HOST, serviceBaseUrl, serviceHost } from '../../../web/src/shared/service_host.js';
import { SERVICE_HOST_KEY } from '../../../web/src/shared/storage_keys.js';

const storing = (value) => ({ getItem: (key) => (key === SERVICE_HOST_KEY ? value : null) });

describe('service host', () => {
  it.each([
    ['the default', storing(null), undefined, DEFAULT_SERVICE_HOST],
    ['a stored setting', storing(' http://10.0.0.2:9000/ '), undefined, 'http://10.0.0.2:9000'],
    ['the program over a stored setting', storing('http://10.0.0.2:9000'), { serviceHost: 'https://svc.lan/' }, 'https://svc.lan'],
    ['a stored setting over a program without one', storing('http://10.0.0.2:9000'), {}, 'http://10.0.0.2:9000'],
    ['the default over addresses that are not http', storing('javascript:alert(1)'), { serviceHost: 'file:///etc' }, DEFAULT_SERVICE_HOST],
    ['the default when storage throws', { getItem: () => { throw new Error('denied'); } }, undefined, DEFAULT_SERVICE_HOST],
  ])('uses %s', (_name, storage, settings, expected) => {
    expect(serviceHost(storage, settings)).toBe(expected);
  });

  it('reads the program setting from the native bridge', () => {
    globalThis.saucer = { settings: { serviceHost: 'http://127.0.0.1:40002' } };
    try {
      expect(serviceBaseUrl(storing(null))).toBe('http://127.0.0.1:40002/qvxapi/qvx');
    } finally {
      delete globalThis.saucer;
    }
  });
});
