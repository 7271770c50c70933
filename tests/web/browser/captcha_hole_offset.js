// Run inside the main page while the slider captcha shows (Playwright and the desktop test
// of the real window both evaluate this text): the first column of the captcha picture
// with a dark pixel, which is where the hole is; -1 when there is none.
async () => {
  const img = document.querySelector('.captcha-original');
  await img.decode();
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const ctx = canvas.getContext('2d');
  ctx.drawImage(img, 0, 0);
  const { data, width, height } = ctx.getImageData(0, 0, canvas.width, canvas.height);
  for (let x = 0; x < width; x += 1) {
    for (let y = 0; y < height; y += 1) {
      const i = (y * width + x) * 4;
      if (data[i] < 70 && data[i + 1] < 70 && data[i + 2] < 70 && data[i + 3] > 100) return x;
    }
  }
  return -1;
}
