// The main page's store, saved in local storage for the next start and read by the
// overlay for the deck choice and display options. The login token is kept out of
// page storage: it lives in memory here and, across restarts, behind the native
// session calls (the user's keyring).
import { defineStore } from 'pinia';
import { APP_STORE_KEY } from '../../shared/storage_keys.js';
import { BUILD_VERSION, VERSION_TEXT } from '../version.js';

function initialApiInfo() {
  return {
    appId: '1',
    deviceId: 2,
    brand: 'windows',
    plat: 'pc',
    platformCode: 'pc',
    buildVersion: BUILD_VERSION,
    channel: 212,
    model: '',
    osInfo: '',
    version: VERSION_TEXT,
    timestamp: String(Date.now()),
  };
}

export const useAppStore = defineStore('app', {
  state: () => ({
    lastPage: '/start',
    hasLogin: false,
    userId: null,
    userInfo: null,
    authorization: '',
    showUpdatePopup: false,
    aiCar: false,
    apiInfo: initialApiInfo(),
    gamePlatforms: [],
    defaultGamePlatform: null,
    selectedPlatform: null,
    customPlatformName: '',
    gameCfg: null,
    gameJson: null,
    selectedDeckCount: null,
    allCard: null,
  }),
  actions: {
    setLoginUser(user) {
      this.userInfo = user;
      this.userId = user?.userId ?? null;
      this.apiInfo.userId = this.userId;
      this.apiInfo.phone = user?.phoneNo ?? '';
      this.hasLogin = true;
    },
    updateUserInfo(user) {
      this.userInfo = { ...(this.userInfo ?? {}), ...user };
      this.userId = this.userInfo.userId ?? this.userId;
      this.apiInfo.userId = this.userId;
      this.apiInfo.phone = this.userInfo.phoneNo ?? '';
    },
    setAuthorization(token) {
      this.authorization = token;
    },
    clearLoginUser() {
      this.selectedDeckCount = null;
      this.allCard = null;
      this.selectedPlatform = null;
      this.customPlatformName = '';
      this.gameCfg = null;
      this.gameJson = null;
      this.gamePlatforms = [];
      this.defaultGamePlatform = null;
      this.authorization = '';
      this.hasLogin = false;
      this.userId = null;
      this.userInfo = null;
      delete this.apiInfo.userId;
      delete this.apiInfo.phone;
    },
    // After loading from storage: the user fields of apiInfo follow the login.
    restoreApiInfo() {
      if (this.hasLogin && this.userId) {
        this.apiInfo.userId = this.userId;
        this.apiInfo.phone = this.userInfo?.phoneNo ?? '';
      } else {
        delete this.apiInfo.userId;
        delete this.apiInfo.phone;
      }
    },
  },
  persist: {
    key: APP_STORE_KEY,
    omit: ['authorization'],
    afterHydrate: (context) => context.store.restoreApiInfo(),
  },
});
