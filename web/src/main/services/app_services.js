// The services the main page's components share, handed down by provide/inject.
import { inject } from 'vue';

export const SERVICES_KEY = Symbol('tallyrig-services');

export function useServices() {
  return inject(SERVICES_KEY);
}
