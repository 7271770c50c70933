// Where the remote service is: the address the program was started with (its setting
// TALLYRIG_SERVICE_HOST, handed over as window.saucer.settings.serviceHost), else a stored
// setting, else the build's default (the local service that `make run` starts beside the
// program).
import { SERVICE_HOST_KEY } from './storage_keys.js';

export const DEFAULT_SERVICE_HOST = import.meta.env?.VITE_TALLYRIG_SERVICE_HOST || 'http://127.0.0.1:38080';
export const SERVICE_PATH = '/qvxapi/qvx';

const isServiceAddress = (text) => typeof text === 'string' && /^https?:\/\//i.test(text.trim());

export function serviceHost(storage = globalThis.localStorage, settings = globalThis.saucer?.settings) {
  if (isServiceAddress(settings?.serviceHost)) return settings.serviceHost.trim().replace(/\/+$/, '');
  try {
    const stored = storage?.getItem(SERVICE_HOST_KEY);
    if (isServiceAddress(stored)) return stored.trim().replace(/\/+$/, '');
  } catch {
    // storage unavailable: use the default
  }
  return DEFAULT_SERVICE_HOST;
}

export function serviceBaseUrl(storage) {
  return serviceHost(storage) + SERVICE_PATH;
}
