// One toast at a time: text, success, error or loading. The same message and kind
// reuse the toast that shows.
import { reactive } from 'vue';

export const TOAST_MS = 2000;
export const toast = reactive({ message: '', kind: 'text', visible: false });
let timer = null;

export function showToast(message, kind = 'text', duration = TOAST_MS) {
  clearTimeout(timer);
  toast.message = String(message ?? (kind === 'loading' ? '加载中…' : ''));
  toast.kind = kind;
  toast.visible = true;
  if (kind !== 'loading') timer = setTimeout(closeToast, duration);
}

export function showLoading(message = '加载中…') {
  showToast(message, 'loading');
}

export function closeToast() {
  clearTimeout(timer);
  toast.visible = false;
}
