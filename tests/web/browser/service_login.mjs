// A log-in at the local service from node, as the main page makes it, for tests
// that need a signed-in user without driving the login page.
import { encryptText } from '../../../tools/local-service/captcha.mjs';

const post = (url, body, type = 'application/json') =>
  fetch(url, { method: 'POST', headers: { 'content-type': type }, body }).then(async (r) => ({ r, body: await r.json() }));

export async function logInThroughService(origin, phone = '13900002222') {
  const api = (path) => `${origin}/qvxapi/qvx${path}`;
  const { body: puzzle } = await post(api('/captcha/get'), '{}');
  const { token, secretKey } = puzzle.data;
  // The answer is the hole's left edge: found here from the picture's dark pixels.
  const holeX = await findHole(puzzle.data.originalImageBase64);
  const point = JSON.stringify({ x: holeX, y: 5 });
  const { body: checked } = await post(api('/captcha/check'), JSON.stringify({ pointJson: encryptText(point, secretKey), token }));
  if (!checked.data?.result) throw new Error(`captcha check failed: ${JSON.stringify(checked)}`);
  const captchaVerification = encryptText(`${checked.data.token}---${point}`, secretKey);
  await post(api('/captcha/verify'), JSON.stringify({ mobile: phone, type: 'login', captchaVerification }));
  const { r, body } = await post(api('/auth/login'), new URLSearchParams({ phone, plat: 'pc', smsCode: '123456' }).toString(), 'application/x-www-form-urlencoded');
  return { authorization: r.headers.get('authorization'), userId: body.data.userId };
}

async function findHole(base64) {
  const { inflateSync } = await import('node:zlib');
  const png = Buffer.from(base64, 'base64');
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  let offset = 8;
  const idat = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('ascii', offset + 4, offset + 8);
    if (type === 'IDAT') idat.push(png.subarray(offset + 8, offset + 8 + length));
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 4 + 1;
  for (let x = 0; x < width; x += 1) {
    for (let y = 0; y < height; y += 1) {
      const i = y * stride + 1 + x * 4;
      if (raw[i] === 40 && raw[i + 1] === 40 && raw[i + 2] === 40) return x;
    }
  }
  throw new Error('no hole in the captcha picture');
}
