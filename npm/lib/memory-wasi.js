// SPDX-License-Identifier: MIT
// A WASI preview1 host in memory, for a command such as deck: standard input from bytes,
// standard output and error collected, arguments, an exit status, and no files. It needs
// nothing of Node.js, so the same wasm runs in a browser page and in a Worker. It gives only
// the imports the two programs have; a module that asks for another one fails to start.

const SUCCESS = 0;
const EBADF = 8;
const ESPIPE = 70;

// filestat: dev, ino, filetype, nlink, size and three times; the streams are character
// devices, so the program neither seeks nor maps them.
const FILESTAT_SIZE = 64;
const FILETYPE_CHARACTER_DEVICE = 2;

// proc_exit unwinds the program through this, out of every frame of the wasm.
class ProgramExit {
  constructor(status) {
    this.status = status;
  }
}

// Bytes written to a stream, kept as the blocks the program wrote and joined once at the end.
class Collected {
  constructor() {
    this.chunks = [];
    this.size = 0;
  }

  add(chunk) {
    this.chunks.push(chunk);
    this.size += chunk.length;
  }

  // The bytes as one array; a single block is handed over as it is.
  joined() {
    if (this.chunks.length === 1) return this.chunks[0];
    const all = new Uint8Array(this.size);
    let at = 0;
    for (const chunk of this.chunks) {
      all.set(chunk, at);
      at += chunk.length;
    }
    this.chunks = [];
    return all;
  }
}

/**
 * Runs a WASI command module to its end: args (argument 0 first) as its arguments, stdin as
 * its standard input, read in place, never copied but into the program's memory as it reads.
 * onProgress(bytesRead, totalBytes) is called after each read. The result holds the exit
 * status and the bytes of the standard output and error.
 */
export function runWasi(module, { args = [], stdin = new Uint8Array(0), onProgress } = {}) {
  const encoder = new TextEncoder();
  const argBytes = args.map((arg) => encoder.encode(`${arg}\0`));
  const output = [null, new Collected(), new Collected()];
  const open = [true, true, true];
  let readAt = 0;
  let memory = null;

  // Fresh views each time: the memory's buffer is replaced when it grows.
  const view = () => new DataView(memory.buffer);
  const bytes = () => new Uint8Array(memory.buffer);

  // The iovecs of a read or a write: pairs of (address, length).
  function* iovecs(iovs, count) {
    const data = view();
    for (let i = 0; i < count; ++i)
      yield [data.getUint32(iovs + 8 * i, true), data.getUint32(iovs + 8 * i + 4, true)];
  }

  const wasi = {
    args_sizes_get(countPtr, sizePtr) {
      const data = view();
      data.setUint32(countPtr, argBytes.length, true);
      data.setUint32(sizePtr, argBytes.reduce((sum, arg) => sum + arg.length, 0), true);
      return SUCCESS;
    },

    args_get(argvPtr, bufPtr) {
      const data = view();
      const memoryBytes = bytes();
      let at = bufPtr;
      argBytes.forEach((arg, i) => {
        data.setUint32(argvPtr + 4 * i, at, true);
        memoryBytes.set(arg, at);
        at += arg.length;
      });
      return SUCCESS;
    },

    fd_read(fd, iovs, iovsLen, nreadPtr) {
      if (fd !== 0 || !open[0]) return EBADF;
      const memoryBytes = bytes();
      const start = readAt;
      for (const [address, length] of iovecs(iovs, iovsLen)) {
        const count = Math.min(length, stdin.length - readAt);
        memoryBytes.set(stdin.subarray(readAt, readAt + count), address);
        readAt += count;
        if (count < length) break;
      }
      view().setUint32(nreadPtr, readAt - start, true);
      if (onProgress && readAt > start) onProgress(readAt, stdin.length);
      return SUCCESS;
    },

    fd_write(fd, iovs, iovsLen, nwrittenPtr) {
      if (fd < 1 || fd > 2 || !open[fd]) return EBADF;
      let written = 0;
      for (const [address, length] of iovecs(iovs, iovsLen)) {
        if (length === 0) continue;
        // A copy: the program reuses its buffer once the write returns.
        output[fd].add(new Uint8Array(memory.buffer.slice(address, address + length)));
        written += length;
      }
      view().setUint32(nwrittenPtr, written, true);
      return SUCCESS;
    },

    fd_close(fd) {
      if (fd < 0 || fd > 2 || !open[fd]) return EBADF;
      open[fd] = false;
      return SUCCESS;
    },

    fd_filestat_get(fd, statPtr) {
      if (fd < 0 || fd > 2 || !open[fd]) return EBADF;
      const data = view();
      for (let at = 0; at < FILESTAT_SIZE; at += 8) data.setBigUint64(statPtr + at, 0n, true);
      // Each stream a file of its own, so that output is never taken for the input.
      data.setBigUint64(statPtr + 8, BigInt(fd + 1), true);
      data.setUint8(statPtr + 16, FILETYPE_CHARACTER_DEVICE);
      data.setBigUint64(statPtr + 24, 1n, true);
      return SUCCESS;
    },

    fd_seek(fd, _offset, _whence, _newOffsetPtr) {
      if (fd < 0 || fd > 2 || !open[fd]) return EBADF;
      return ESPIPE;
    },

    proc_exit(status) {
      throw new ProgramExit(status);
    },
  };

  const imports = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (from !== 'wasi_snapshot_preview1' || kind !== 'function' || !(name in wasi))
      throw new Error(`the program asks for ${from}.${name}, which this host does not give`);
    (imports[from] ??= {})[name] = wasi[name];
  }
  const instance = new WebAssembly.Instance(module, imports);
  memory = instance.exports.memory;
  if (!(memory instanceof WebAssembly.Memory) || typeof instance.exports._start !== 'function')
    throw new Error('the module is no WASI command: it exports no memory or no _start');
  let status = 0;
  try {
    instance.exports._start();
  } catch (thrown) {
    if (!(thrown instanceof ProgramExit)) throw thrown;
    status = thrown.status;
  }
  return { status, stdout: output[1].joined(), stderr: output[2].joined() };
}
