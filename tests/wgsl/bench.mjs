// Times a scene on the real WebGPU implementation: usage node bench.mjs SCENE.json FRAMES.
// Prints one JSON line: {"ms_per_frame": ...}, each frame submitted and waited for.
import fs from 'node:fs';
import { buildRenderer, openDevice, prepareScene } from './gpu.mjs';

const [file, framesArg] = process.argv.slice(2);
if (!file || file === '--help') {
  console.log('usage: node bench.mjs SCENE.json FRAMES');
  process.exit(file ? 0 : 2);
}
const frames = Number(framesArg ?? 20);
const data = JSON.parse(fs.readFileSync(file, 'utf8'));
const { device } = await openDevice();
const r = await buildRenderer(device, data.wgsl, 'rgba8unorm');
const scene = prepareScene(device, r, data.scene);
for (let i = 0; i < 3; ++i) await scene.frame();
const t0 = process.hrtime.bigint();
for (let i = 0; i < frames; ++i) await scene.frame();
const ms = Number(process.hrtime.bigint() - t0) / 1e6 / frames;
console.log(JSON.stringify({ ms_per_frame: ms }));
device.destroy();
process.exit(0);
