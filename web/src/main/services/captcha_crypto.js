// The slider captcha's answer, encrypted with the puzzle's secret key
// (AES-128-ECB, PKCS#7, Base64), and the pictures taken only from the service's data.
import CryptoJS from 'crypto-js';

export function encryptAnswer(text, secretKey) {
  const key = CryptoJS.enc.Utf8.parse(secretKey);
  return CryptoJS.AES.encrypt(CryptoJS.enc.Utf8.parse(text), key, {
    mode: CryptoJS.mode.ECB,
    padding: CryptoJS.pad.Pkcs7,
  }).toString();
}

export function pointJsonFor(x, secretKey) {
  const point = JSON.stringify({ x: Math.round(x), y: 5 });
  return { point, pointJson: encryptAnswer(point, secretKey) };
}

export function verificationFor(checkedToken, point, secretKey) {
  return encryptAnswer(`${checkedToken}---${point}`, secretKey);
}

// Only Base64 picture data becomes a picture; anything else (an address) shows nothing.
export function pictureSource(base64) {
  return typeof base64 === 'string' && /^[A-Za-z0-9+/]+={0,2}$/.test(base64) ? `data:image/png;base64,${base64}` : '';
}
