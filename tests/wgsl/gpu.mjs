// The renderer's GPU objects on a real WebGPU implementation, with the exact descriptors the renderer
// uses: one shader module, the two bind group layouts, the two pipeline layouts, the sampler and the
// nine pipelines.
import { create, globals } from 'webgpu';

Object.assign(globalThis, globals);

export const PIPELINES = [
  ['orvel-rect-pipeline', 'vs_rect', 'fs_rect', false, 112, 7, true],
  ['orvel-path-pipeline', 'vs_path', 'fs_path', false, 64, 4, true],
  ['orvel-icon-pipeline', 'vs_icon', 'fs_icon', false, 80, 5, true],
  ['orvel-image-pipeline', 'vs_image', 'fs_image', true, 80, 5, true],
  ['orvel-blit', 'vs_full', 'fs_blit', true, 0, 0, false],
  ['orvel-blur-down', 'vs_full', 'fs_down', true, 0, 0, false],
  ['orvel-blur-up', 'vs_full', 'fs_up', true, 0, 0, false],
  ['orvel-blur-window', 'vs_rect', 'fs_blur', true, 112, 7, true],
  ['orvel-glyph-pipeline', 'vs_glyph', 'fs_glyph', true, 80, 5, true],
];

const PREMULTIPLIED = {
  color: { srcFactor: 'one', dstFactor: 'one-minus-src-alpha', operation: 'add' },
  alpha: { srcFactor: 'one', dstFactor: 'one-minus-src-alpha', operation: 'add' },
};

// The instance must stay reachable while its devices are used: collecting it tears the devices down.
let instance = null;

export async function openDevice() {
  instance ??= create([]);
  const gpu = instance;
  const adapter = await gpu.requestAdapter({ powerPreference: 'high-performance', forceFallbackAdapter: false });
  if (!adapter) throw new Error('no WebGPU adapter (is the SwiftShader Vulkan driver installed?)');
  const device = await adapter.requestDevice({ label: 'orvel-device', requiredFeatures: [] });
  const errors = [];
  device.addEventListener('uncapturederror', (e) => errors.push(e.error.message));
  return { adapter, device, errors };
}

// Fails with the message of any validation error raised by fn.
export async function checked(device, what, fn) {
  device.pushErrorScope('validation');
  const value = fn();
  const err = await device.popErrorScope();
  if (err) throw new Error(`${what}: ${err.message}`);
  return value;
}

export async function buildRenderer(device, code, format) {
  const module = await checked(device, 'shader module', () => device.createShaderModule({ label: 'orvel-shader', code }));
  const info = await module.getCompilationInfo();
  const problems = info.messages.filter((m) => m.type === 'error');
  for (const m of info.messages) console.log(`wgsl ${m.type} ${m.lineNum}:${m.linePos}: ${m.message}`);
  if (problems.length) throw new Error('the WGSL module does not compile');

  const bindLayout = await checked(device, 'orvel-bind-layout', () => device.createBindGroupLayout({
    label: 'orvel-bind-layout',
    entries: [
      { binding: 0, visibility: GPUShaderStage.VERTEX | GPUShaderStage.FRAGMENT,
        buffer: { type: 'uniform', hasDynamicOffset: false, minBindingSize: 0 } },
      { binding: 1, visibility: GPUShaderStage.FRAGMENT,
        texture: { sampleType: 'float', viewDimension: '2d', multisampled: false } },
      { binding: 2, visibility: GPUShaderStage.FRAGMENT, sampler: { type: 'filtering' } },
    ],
  }));
  const imageLayout = await checked(device, 'orvel-image-layout', () => device.createBindGroupLayout({
    label: 'orvel-image-layout',
    entries: [{ binding: 0, visibility: GPUShaderStage.FRAGMENT,
      texture: { sampleType: 'float', viewDimension: '2d', multisampled: false } }],
  }));
  const pipelineLayout = device.createPipelineLayout({ label: 'orvel-pipeline-layout', bindGroupLayouts: [bindLayout] });
  const imagePipelineLayout = device.createPipelineLayout({
    label: 'orvel-image-pipeline-layout', bindGroupLayouts: [bindLayout, imageLayout] });
  const sampler = device.createSampler({
    label: 'orvel-sampler', addressModeU: 'clamp-to-edge', addressModeV: 'clamp-to-edge', addressModeW: 'clamp-to-edge',
    magFilter: 'linear', minFilter: 'linear', mipmapFilter: 'nearest', lodMinClamp: 0, lodMaxClamp: 32,
    maxAnisotropy: 1,
  });
  const pipelines = {};
  for (const [label, vs, fs, image, stride, attrs, blend] of PIPELINES) {
    const buffers = stride ? [{
      arrayStride: stride, stepMode: 'instance',
      attributes: Array.from({ length: attrs }, (_, k) => ({ format: 'float32x4', offset: 16 * k, shaderLocation: k })),
    }] : [];
    const target = { format, writeMask: GPUColorWrite.ALL };
    if (blend) target.blend = PREMULTIPLIED;
    pipelines[label] = await checked(device, label, () => device.createRenderPipeline({
      label,
      layout: image ? imagePipelineLayout : pipelineLayout,
      vertex: { module, entryPoint: vs, buffers },
      fragment: { module, entryPoint: fs, targets: [target] },
      primitive: { topology: 'triangle-list', frontFace: 'ccw', cullMode: 'none' },
      multisample: { count: 1, mask: 0xFFFFFFFF, alphaToCoverageEnabled: false },
    }));
  }
  return { module, bindLayout, imageLayout, sampler, pipelines };
}

export async function readTexture(device, texture, width, height) {
  const pitch = Math.ceil((width * 4) / 256) * 256;
  const buffer = device.createBuffer({ size: pitch * height, usage: GPUBufferUsage.COPY_DST | GPUBufferUsage.MAP_READ });
  const enc = device.createCommandEncoder();
  enc.copyTextureToBuffer({ texture }, { buffer, bytesPerRow: pitch, rowsPerImage: height }, [width, height, 1]);
  device.queue.submit([enc.finish()]);
  await buffer.mapAsync(GPUMapMode.READ);
  const mapped = new Uint8Array(buffer.getMappedRange());
  const out = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) out.set(mapped.subarray(y * pitch, y * pitch + width * 4), y * width * 4);
  buffer.unmap();
  buffer.destroy();
  return out;
}
