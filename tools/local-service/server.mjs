#!/usr/bin/env node
// Starts the local service on the loopback address and prints where it listens.
//   node tools/local-service/server.mjs [--port N] [--sms-code CODE] [--fixtures DIR]
// --port 0 takes any free port. The first line on standard output is
// "TallyRig local service: http://127.0.0.1:PORT".
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createService } from './service.mjs';

const DEFAULT_PORT = 38080;

function parseArgs(argv) {
  const options = { port: DEFAULT_PORT, smsCode: '123456', fixturesDir: join(dirname(fileURLToPath(import.meta.url)), 'fixtures') };
  for (let i = 0; i < argv.length; i += 1) {
    const value = argv[i + 1];
    if (argv[i] === '--port') options.port = Number(value);
    else if (argv[i] === '--sms-code') options.smsCode = value;
    else if (argv[i] === '--fixtures') options.fixturesDir = value;
    else throw new Error(`unknown option ${argv[i]}`);
    i += 1;
  }
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) throw new Error('--port must be 0 to 65535');
  if (!/^\d{6}$/.test(String(options.smsCode))) throw new Error('--sms-code must be six digits');
  return options;
}

let options;
try {
  options = parseArgs(process.argv.slice(2));
} catch (error) {
  console.error(`local-service: ${error.message}`);
  process.exit(2);
}
const service = createService(options);
const server = createServer((req, res) => {
  service.handle(req, res).catch((error) => {
    console.error('local-service: request failed:', error);
    if (!res.headersSent) res.writeHead(500, { 'Content-Type': 'application/json; charset=utf-8' });
    res.end(JSON.stringify({ code: 500, message: '服务内部错误', data: null }));
  });
});
server.on('error', (error) => {
  console.error(`local-service: ${error.message}`);
  process.exit(1);
});
server.listen(options.port, '127.0.0.1', () => {
  console.log(`TallyRig local service: http://127.0.0.1:${server.address().port}`);
  console.log(`SMS login code for local use: ${options.smsCode}`);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close(() => process.exit(0)));
