import { createApp } from 'vue';
import axios from 'axios';
import OverlayApp from './OverlayApp.vue';
import { installOverlay } from './overlayV2.js';
import './overlay.css';

// Install the message entry first: the native side may push results while Vue mounts.
const initOverlayV2 = installOverlay(window);
window.axios = axios;
createApp(OverlayApp).mount('#app');
initOverlayV2();
