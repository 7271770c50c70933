import { createApp } from 'vue';
import { createPinia } from 'pinia';
import piniaPluginPersistedstate from 'pinia-plugin-persistedstate';
import App from './App.vue';
import LoginView from './views/LoginView.vue';
import StartView from './views/StartView.vue';
import TutorialsView from './views/TutorialsView.vue';
import WebView from './views/WebView.vue';
import { createAppRouter, makeOpenWebPage } from './router.js';
import { useAppStore } from './stores/app_store.js';
import { createApiClient } from './services/api_client.js';
import { makeEndpoints } from './services/endpoints.js';
import { makeWorkingEndpoints } from './working/working_endpoints.js';
import { installNativeMessages } from './services/native_messages.js';
import { callNative } from './services/call_native.js';
import { bindSession, makeSessionBridge, restoreSession } from './services/session_bridge.js';
import { SERVICES_KEY } from './services/app_services.js';
import { serviceBaseUrl } from '../shared/service_host.js';
import './main.css';

async function start() {
  const app = createApp(App);
  const pinia = createPinia();
  pinia.use(piniaPluginPersistedstate);
  app.use(pinia);
  const store = useAppStore();

  const session = makeSessionBridge(callNative);
  await restoreSession(store, session);
  bindSession(store, session);

  const router = createAppRouter({
    store,
    views: { login: LoginView, start: StartView, tutorials: TutorialsView, web: WebView },
  });
  const client = createApiClient({
    store,
    baseURL: serviceBaseUrl(),
    onExpired: () => {
      if (router.currentRoute.value.path !== '/login') router.push('/login');
    },
  });
  app.provide(SERVICES_KEY, {
    callNative,
    endpoints: makeEndpoints(client, store),
    working: makeWorkingEndpoints(client),
    nativeMessages: installNativeMessages(window),
    openWebPage: makeOpenWebPage(router),
    hasBridge: () => Boolean(window.saucer?.exposed),
  });
  app.use(router);
  await router.isReady();
  app.mount('#app');
}

start();
