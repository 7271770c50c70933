// The block-puzzle slider captcha of the login: a background with a hole and the
// tile that fills it. The page sends the slide position encrypted with the
// puzzle's secret key (AES-128-ECB, PKCS#7, Base64), as crypto-js writes it.
import { createCipheriv, createDecipheriv, randomBytes } from 'node:crypto';
import { encodePng } from './png.mjs';

export const PICTURE = { width: 310, height: 155 };
export const TILE = 47;
export const TOLERANCE_PX = 6;

export function encryptText(text, secretKey) {
  const cipher = createCipheriv('aes-128-ecb', Buffer.from(secretKey, 'utf8'), null);
  return Buffer.concat([cipher.update(text, 'utf8'), cipher.final()]).toString('base64');
}

export function decryptText(base64, secretKey) {
  const decipher = createDecipheriv('aes-128-ecb', Buffer.from(secretKey, 'utf8'), null);
  return Buffer.concat([decipher.update(Buffer.from(base64, 'base64')), decipher.final()]).toString('utf8');
}

function randomText(length) {
  return randomBytes(length).toString('base64').replace(/[^A-Za-z0-9]/g, 'x').slice(0, length);
}

function background(x, y) {
  return [80 + Math.round((x / PICTURE.width) * 120), 140 + Math.round((y / PICTURE.height) * 60), 200, 255];
}

export function makePuzzle() {
  const holeX = 90 + Math.floor(Math.random() * 150);
  const holeY = 40 + Math.floor(Math.random() * 60);
  const inHole = (x, y) => x >= holeX && x < holeX + TILE && y >= holeY && y < holeY + TILE;
  const original = encodePng(PICTURE.width, PICTURE.height, (x, y) =>
    inHole(x, y) ? [40, 40, 40, 160] : background(x, y),
  );
  const jigsaw = encodePng(TILE, PICTURE.height, (x, y) => {
    const inside = y >= holeY && y < holeY + TILE;
    if (!inside) return [0, 0, 0, 0];
    const edge = x === 0 || x === TILE - 1 || y === holeY || y === holeY + TILE - 1;
    return edge ? [255, 255, 255, 255] : background(holeX + x, y);
  });
  return {
    holeX,
    token: randomText(24),
    secretKey: randomText(16),
    originalImageBase64: original.toString('base64'),
    jigsawImageBase64: jigsaw.toString('base64'),
  };
}
