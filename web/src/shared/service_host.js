// Where the remote service is: a stored setting, else the build's default (the local
// service that `make run` starts beside the program).
import { SERVICE_HOST_KEY } from './storage_keys.js';

export const DEFAULT_SERVICE_HOST = import.meta.env?.VITE_TALLYRIG_SERVICE_HOST || 'http://127.0.0.1:38080';
export const SERVICE_PATH = '/qvxapi/qvx';

export function serviceHost(storage = globalThis.localStorage) {
  try {
    const stored = storage?.getItem(SERVICE_HOST_KEY);
    if (typeof stored === 'string' && /^https?:\/\//i.test(stored.trim())) return stored.trim().replace(/\/+$/, '');
  } catch {
    // storage unavailable: use the default
  }
  return DEFAULT_SERVICE_HOST;
}

export function serviceBaseUrl(storage) {
  return serviceHost(storage) + SERVICE_PATH;
}
