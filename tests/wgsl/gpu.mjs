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

function decode(b64) { return new Uint8Array(Buffer.from(b64, 'base64')); }

// Creates a scene's textures, targets, buffers and bind groups once; frame() writes the globals and the
// instance buffers, records every pass, submits and waits until the GPU is done.
export function prepareScene(device, r, probe) {
  const textures = {};
  const upload = (name, width, height, format, data) => {
    const t = device.createTexture({ label: name, size: [width, height, 1], format,
      usage: GPUTextureUsage.COPY_DST | GPUTextureUsage.TEXTURE_BINDING });
    const bpp = format === 'r8unorm' ? 1 : 4;
    device.queue.writeTexture({ texture: t }, data, { offset: 0, bytesPerRow: width * bpp, rowsPerImage: height },
      [width, height, 1]);
    return t;
  };
  const atlas = upload('orvel-icon-atlas', probe.icon_atlas.width, probe.icon_atlas.height, 'rgba8unorm',
    decode(probe.icon_atlas.data));
  for (const t of probe.textures) textures[t.name] = upload(t.name, t.width, t.height, t.format, decode(t.data));
  for (const t of probe.targets) {
    textures[t.name] = device.createTexture({ label: t.name, size: [t.width, t.height, 1], format: 'rgba8unorm',
      usage: GPUTextureUsage.RENDER_ATTACHMENT | GPUTextureUsage.TEXTURE_BINDING | GPUTextureUsage.COPY_SRC });
  }
  const globalsBuf = device.createBuffer({ label: 'orvel-globals', size: 16,
    usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST });
  const group0 = device.createBindGroup({ label: 'orvel-bind-group', layout: r.bindLayout, entries: [
    { binding: 0, resource: { buffer: globalsBuf } },
    { binding: 1, resource: atlas.createView() },
    { binding: 2, resource: r.sampler },
  ] });
  const groups = {};
  const passes = probe.passes.map((pass) => ({
    target: textures[pass.target],
    clear: { r: pass.clear[0], g: pass.clear[1], b: pass.clear[2], a: pass.clear[3] },
    draws: pass.draws.map((d) => {
      const bytes = decode(d.instances);
      const vb = bytes.length ? device.createBuffer({ size: Math.ceil(bytes.length / 4) * 4,
        usage: GPUBufferUsage.VERTEX | GPUBufferUsage.COPY_DST }) : null;
      if (d.image && !groups[d.image]) {
        groups[d.image] = device.createBindGroup({ label: d.image, layout: r.imageLayout,
          entries: [{ binding: 0, resource: textures[d.image].createView() }] });
      }
      return { ...d, bytes, vb, group: d.image ? groups[d.image] : null };
    }),
  }));
  return {
    out: textures[probe.targets[probe.targets.length - 1].name],
    async frame() {
      for (const pass of passes) {
        device.queue.writeBuffer(globalsBuf, 0, new Float32Array([pass.target.width, pass.target.height, 0, 0]));
        const enc = device.createCommandEncoder({ label: 'orvel-encoder' });
        const rp = enc.beginRenderPass({ label: 'orvel-pass', colorAttachments: [{
          view: pass.target.createView(), loadOp: 'clear', storeOp: 'store', clearValue: pass.clear }] });
        for (const d of pass.draws) {
          rp.setPipeline(r.pipelines[d.pipeline]);
          rp.setBindGroup(0, group0);
          if (d.group) rp.setBindGroup(1, d.group);
          if (d.vb) {
            device.queue.writeBuffer(d.vb, 0, d.bytes);
            rp.setVertexBuffer(0, d.vb);
          }
          if (d.scissor) rp.setScissorRect(...d.scissor);
          rp.draw(d.vertex_count, d.instance_count);
        }
        rp.end();
        device.queue.submit([enc.finish()]);
      }
      await device.queue.onSubmittedWorkDone();
    },
  };
}
