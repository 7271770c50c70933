// The main page's routes: log-in first, then the working and tutorials pages; the
// in-app web page is open to everyone.
import { createRouter, createWebHashHistory } from 'vue-router';

const REMEMBERED = ['/start', '/tutorials'];

export function rememberedPage(store) {
  return REMEMBERED.includes(store.lastPage) ? store.lastPage : '/start';
}

export function isWebAddress(text) {
  return typeof text === 'string' && /^https?:\/\//i.test(text);
}

export function createAppRouter({ store, history = createWebHashHistory(), views }) {
  const router = createRouter({
    history,
    routes: [
      { path: '/login', component: views.login, meta: { fullWidth: true } },
      { path: '/', redirect: () => rememberedPage(store) },
      { path: '/start', component: views.start },
      { path: '/tutorials', component: views.tutorials },
      { path: '/web', component: views.web, meta: { fullWidth: true } },
      { path: '/:rest(.*)*', redirect: '/start' },
    ],
  });
  router.beforeEach((to) => {
    if (to.path === '/web') return true;
    if (!store.hasLogin) return to.path === '/login' ? true : '/login';
    if (to.path === '/login') return rememberedPage(store);
    return true;
  });
  router.afterEach((to) => {
    if (REMEMBERED.includes(to.path)) store.lastPage = to.path;
  });
  return router;
}

// Opens a web address inside the program; anything but http(s) is refused.
export function makeOpenWebPage(router) {
  return async function openWebPage(address) {
    const url = String(address ?? '').trim();
    if (url !== '' && !isWebAddress(url)) throw new Error('网页地址必须以 http:// 或 https:// 开头');
    await router.push({ path: '/web', query: { url } });
  };
}
