#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// Writes the page as one HTML file that needs nothing else: its style, its script, the
// worker's script (the JavaScript API bundled with it) and the two wasm modules as base64
// all travel inside it, because a page opened from file:// may neither fetch a file nor
// start a worker from a file URL.
//
// usage: node web/build.js [OUT]   (default: build-web/deck.html at the top of the tree)
// DECK_NPM_LIB and DECK_WASM_DIR point at another copy of npm/lib and npm/wasm.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const top = path.resolve(here, '..');
const npmLib = path.resolve(process.env.DECK_NPM_LIB ?? path.join(top, 'npm', 'lib'));
const wasmDir = path.resolve(process.env.DECK_WASM_DIR ?? path.join(top, 'npm', 'wasm'));
const out = path.resolve(process.argv[2] ?? path.join(top, 'build-web', 'deck.html'));

// The worker imports the API by this name; it stands for npm/lib/index.js.
const apiName = 'deck-api';

function fail(message) {
    console.error(`build.js: ${message}`);
    process.exit(1);
}

function read(file) {
    try {
        return fs.readFileSync(file);
    } catch (error) {
        return fail(`reading ${file}: ${error.message}`);
    }
}

// Static imports and exports at the top level of a module, as the API's files write them.
const importPattern = /^import\s+(?:([\w$]+)\s*,?\s*)?(?:\{([^}]*)\}|\*\s+as\s+([\w$]+))?\s*(?:from\s+)?['"]([^'"]+)['"];?[ \t]*$/gm;
const reexportPattern = /^export\s+\{([^}]*)\}\s+from\s+['"]([^'"]+)['"];?[ \t]*$/gm;
const exportListPattern = /^export\s+\{([^}]*)\};?[ \t]*$/gm;
const exportDeclarationPattern = /^export\s+(default\s+)?((?:async\s+)?function\*?|class|const|let|var)\s+([\w$]+)/gm;
const exportDefaultPattern = /^export\s+default\s+/gm;

// Pairs of "a as b" (or "a") in an import or export list.
function names(list) {
    return list
        .split(',')
        .map((item) => item.trim())
        .filter(Boolean)
        .map((item) => {
            const [name, alias] = item.split(/\s+as\s+/);
            return { name, alias: alias ?? name };
        });
}

// Turns the module graph from entry into one classic script, as a worker started from a
// Blob URL on a page opened from file:// must be (a module worker is refused there): each
// file becomes a function whose result is its exports, run once in dependency order, and
// import.meta stands for the worker's script. A static import of anything but a file of the
// graph cannot work in a browser and stops the build.
function bundle(entry, aliases) {
    const order = [];
    const ids = new Map();
    const resolve = (name, from) => {
        if (aliases[name]) return aliases[name];
        if (name.startsWith('./') || name.startsWith('../'))
            return path.resolve(path.dirname(from), name);
        return fail(`${from}: a static import of '${name}' does not load in a browser`);
    };
    const visit = (file) => {
        if (ids.has(file)) return ids.get(file);
        const id = `module${ids.size}`;
        ids.set(file, id);
        let source = read(file).toString('utf8');
        const prelude = [];
        const exported = [];
        source = source.replace(importPattern, (_, dflt, list, namespace, name) => {
            const dep = visit(resolve(name, file));
            if (dflt) prelude.push(`const ${dflt} = ${dep}.default;`);
            if (namespace) prelude.push(`const ${namespace} = ${dep};`);
            if (list)
                prelude.push(`const { ${names(list).map((s) => `${s.name}: ${s.alias}`).join(', ')} } = ${dep};`);
            return '';
        });
        source = source.replace(reexportPattern, (_, list, name) => {
            const dep = visit(resolve(name, file));
            for (const s of names(list)) exported.push(`${s.alias}: ${dep}.${s.name}`);
            return '';
        });
        source = source.replace(exportListPattern, (_, list) => {
            for (const s of names(list)) exported.push(`${s.alias}: ${s.name}`);
            return '';
        });
        source = source.replace(exportDeclarationPattern, (_, dflt, kind, name) => {
            exported.push(dflt ? `default: ${name}` : name);
            return `${kind} ${name}`;
        });
        source = source.replace(exportDefaultPattern, () => {
            exported.push('default: defaultExport');
            return 'const defaultExport = ';
        });
        if (/^export\b/m.test(source)) fail(`${file}: an export this bundler does not know`);
        source = source.replace(/\bimport\.meta\b/g, '({ url: self.location.href })');
        const relative = path.relative(top, file);
        order.push(
            `// ${relative}\nconst ${id} = (() => {\n${prelude.join('\n')}\n${source}\n` +
                `return { ${exported.join(', ')} };\n})();\n`,
        );
        return id;
    };
    visit(entry);
    return `'use strict';\n{\n${order.join('\n')}}\n`;
}

// Text inside a <script> element ends at the first "</script"; none may be in it.
function scriptText(text, what) {
    if (/<\/script/i.test(text)) fail(`${what} holds "</script", which would end its element`);
    return text;
}

// The release the page is part of, from project() in CMakeLists.txt, as the man pages have it.
const version = /^project\(deck\s+VERSION\s+([0-9.]+)/m.exec(read(path.join(top, 'CMakeLists.txt')).toString('utf8'));
if (!version) fail('CMakeLists.txt: no version in project()');

const src = path.join(here, 'src');
const template = read(path.join(src, 'index.html')).toString('utf8');
const worker = bundle(path.join(src, 'worker.js'), { [apiName]: path.join(npmLib, 'index.js') });
const parts = {
    VERSION: version[1],
    STYLE: read(path.join(src, 'style.css')).toString('utf8'),
    APP: scriptText(read(path.join(src, 'app.js')).toString('utf8'), 'app.js'),
    WORKER: scriptText(worker, 'the worker'),
    DECK_WASM: read(path.join(wasmDir, 'deck.wasm')).toString('base64'),
    EXPLAIN_WASM: read(path.join(wasmDir, 'deck-explain.wasm')).toString('base64'),
};
const page = template.replace(/\{\{(\w+)\}\}/g, (whole, name) => {
    if (!(name in parts)) fail(`index.html: no part named ${name}`);
    return parts[name];
});
fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(out, page);
console.log(`${path.relative(process.cwd(), out)}: ${page.length} bytes`);
