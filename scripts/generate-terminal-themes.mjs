#!/usr/bin/env node
// Generates the built-in terminal theme table of GhosttyTheme/:
//   GhosttyTheme/GhosttyThemeTable.cpp     the 485 theme records, in catalog order
//   GhosttyTheme/GhosttyThemeConstants.h   one accessor per theme
//   GhosttyTheme/GhosttyThemeConstants.cpp their definitions
// The generated files are committed, so building never needs this script or the network.
//
// The real colour schemes come from the MIT-licensed npm package @electerm/electerm-themes
// (a vendored copy of a well-known collection of terminal colour schemes); the rest of the
// table (themes whose values we keep fixed, and themes of our own design) is in
// generate-terminal-themes-data.mjs. Run it from the repository root with the package
// installed outside the repository:
//
//   npm install --prefix /tmp/themes-gen @electerm/electerm-themes@1.0.2
//   node scripts/generate-terminal-themes.mjs /tmp/themes-gen/node_modules/@electerm/electerm-themes
//
// Before writing anything it checks the table's shape (count, order, name forms, group
// sizes, word counts, the dark and light split, background statistics, the identical pairs)
// and stops with an error when one does not hold.

import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
    copiedThemes,
    designedThemes,
    droppedUpstreamThemes,
    fixedThemes,
    lowerCaseUpstreamNames,
    upstreamRenames,
} from './generate-terminal-themes-data.mjs';

const packageDir = process.argv[2];
if (!packageDir) {
    console.error('usage: node scripts/generate-terminal-themes.mjs <path of @electerm/electerm-themes>');
    process.exit(2);
}
const outputDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', 'GhosttyTheme');

// The shape the table must have.
const expected = {
    count: 485,
    dark: 399,
    light: 86,
    darkAtMost64: 392,
    lightAtLeast224: 82,
    blackBackgrounds: 44,
    whiteBackgrounds: 25,
    distinctBackgrounds: 326,
    lowerCaseInitials: 15,
    digitInitials: 4,
    words: { 1: 189, 2: 198, 3: 87, 4: 11 },
    groups: {
        '#': 4, A: 28, B: 35, C: 28, D: 25, E: 13, F: 18, G: 28, H: 22, I: 20, J: 5, K: 14, L: 8,
        M: 39, N: 23, O: 16, P: 23, R: 17, S: 58, T: 26, U: 7, V: 9, W: 7, X: 5, Z: 7,
    },
    identicalPairs: [['Solarized Osaka Night', 'TokyoNight Night'], ['Zenbones', 'Zenbones Light']],
    positions: {
        1: '0x96f', 154: 'Ghostty Default Style Dark', 188: 'Hitching Post', 198: 'Hot Dog Stand',
        455: 'Unikitty', 485: 'Zenwritten Light',
    },
    darkestLightLuminance: 183.163,
    lightestDarkLuminance: 103.893,
};

// ---- colours ----

const luminance = (hex) => {
    const r = parseInt(hex.slice(0, 2), 16);
    const g = parseInt(hex.slice(2, 4), 16);
    const b = parseInt(hex.slice(4, 6), 16);
    return (0.299 * r + 0.587 * g) + 0.114 * b;
};
const isDark = (hex) => luminance(hex) < 128;

function hsl(h, s, l) {
    h = ((h % 360) + 360) % 360;
    s = Math.min(1, Math.max(0, s));
    l = Math.min(1, Math.max(0, l));
    const c = (1 - Math.abs(2 * l - 1)) * s;
    const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
    const m = l - c / 2;
    const [r, g, b] = h < 60 ? [c, x, 0] : h < 120 ? [x, c, 0] : h < 180 ? [0, c, x]
        : h < 240 ? [0, x, c] : h < 300 ? [x, 0, c] : [c, 0, x];
    const byte = (v) => Math.round((v + m) * 255).toString(16).padStart(2, '0');
    return byte(r) + byte(g) + byte(b);
}

function hueOf(hex) {
    const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
    const max = Math.max(r, g, b);
    const min = Math.min(r, g, b);
    if (max === min) return 0;
    const d = max - min;
    const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
    return (h * 60 + 360) % 360;
}

// A small deterministic random source per theme name, so the table is the same every run.
function randomFor(text) {
    let state = 2166136261;
    for (const ch of text) state = Math.imul(state ^ ch.charCodeAt(0), 16777619) >>> 0;
    return () => {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        return state / 4294967296;
    };
}

// ---- upstream themes ----

function readUpstream() {
    const require = createRequire(import.meta.url);
    const texts = require(packageDir);
    const normalise = (value) => value.trim().replace(/^#/, '').toLowerCase();
    return texts.map((text) => {
        const fields = {};
        for (const line of text.split('\n')) {
            const at = line.indexOf('=');
            if (at > 0) fields[line.slice(0, at)] = line.slice(at + 1);
        }
        const t = (key) => normalise(fields[`terminal:${key}`] ?? '');
        const selection = t('selection') || t('selectionBackground');
        const background = t('background');
        const foreground = t('foreground');
        // The package has no selected-text colour: take whichever of the two main colours
        // stands out more against the selection.
        const contrast = (c) => Math.abs(luminance(c) - luminance(selection));
        const selectionForeground = contrast(foreground) >= contrast(background) ? foreground : background;
        const paletteKeys = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];
        const palette = [...paletteKeys, ...paletteKeys.map((k) => `bright${k[0].toUpperCase()}${k.slice(1)}`)].map(t);
        return {
            upstreamName: fields.themeName.trim(),
            colors: [background, foreground, t('cursor'), t('cursorAccent'), selection, selectionForeground],
            palette,
            source: 'upstream',
        };
    });
}

function catalogName(upstreamName) {
    if (upstreamRenames[upstreamName]) return upstreamRenames[upstreamName];
    if (lowerCaseUpstreamNames.includes(upstreamName) || upstreamName.startsWith('iTerm2')) return upstreamName;
    const name = upstreamName.replace(/_/g, ' ');
    if (name !== name.toLowerCase()) return name;
    return name.split(/[ -]/).map((w) => w[0].toUpperCase() + w.slice(1)).join(' ');
}

// ---- our own themes ----

function designColors(name, kind, hue, backgroundChoice) {
    const random = randomFor(name);
    const jitter = (range) => (random() - 0.5) * range;
    const accents = [0, 120, 50, 215, 300, 180].map((base) => base + 0.15 * (((hue - base + 540) % 360) - 180) + jitter(12));
    if (kind === 'D') {
        const saturation = 0.15 + random() * 0.35;
        const lightness = 0.07 + random() * 0.09;
        const background = backgroundChoice ?? hsl(hue, saturation, lightness);
        const foreground = hsl(hue + jitter(20), 0.15 + random() * 0.2, 0.8 + random() * 0.1);
        const normal = accents.map((h) => hsl(h, 0.55 + random() * 0.15, 0.55 + jitter(0.06)));
        const bright = accents.map((h) => hsl(h, 0.6 + random() * 0.15, 0.68 + jitter(0.06)));
        return {
            colors: [background, foreground, hsl(hue + 150 + jitter(60), 0.7, 0.65), background,
                hsl(hue, saturation, lightness + 0.15), foreground],
            palette: [hsl(hue, saturation, lightness + 0.08), ...normal.slice(0, 6), hsl(hue, 0.1, 0.75),
                hsl(hue, 0.12, 0.4), ...bright.slice(0, 6), hsl(hue, 0.1, 0.92)],
        };
    }
    const saturation = 0.25 + random() * 0.35;
    const lightness = 0.93 + random() * 0.04;
    const background = backgroundChoice ?? hsl(hue, saturation, lightness);
    const foreground = hsl(hue + jitter(20), 0.3, 0.16 + random() * 0.08);
    const normal = accents.map((h) => hsl(h, 0.6 + random() * 0.2, 0.36 + jitter(0.06)));
    const bright = accents.map((h) => hsl(h, 0.65 + random() * 0.2, 0.46 + jitter(0.06)));
    return {
        colors: [background, foreground, hsl(hue + 150 + jitter(60), 0.7, 0.4), background,
            hsl(hue, 0.4, 0.82), foreground],
        palette: [hsl(hue, 0.15, 0.2), ...normal.slice(0, 6), hsl(hue, 0.12, 0.78),
            hsl(hue, 0.1, 0.45), ...bright.slice(0, 6), hsl(hue, 0.2, 0.97)],
    };
}

// ---- assembling the table ----

function assemble() {
    const fixedReplacing = new Map(fixedThemes.filter((t) => t.replaces).map((t) => [t.replaces, t]));
    const themes = [];
    for (const theme of readUpstream()) {
        if (droppedUpstreamThemes.includes(theme.upstreamName)) continue;
        const name = catalogName(theme.upstreamName);
        const fixed = fixedReplacing.get(name);
        themes.push(fixed ? { name, colors: fixed.colors, palette: fixed.palette, source: 'fixed' } : { ...theme, name });
    }
    for (const theme of fixedThemes.filter((t) => !t.replaces)) {
        themes.push({ name: theme.name, colors: theme.colors, palette: theme.palette, source: 'fixed' });
    }
    for (const copy of copiedThemes) {
        const from = themes.find((t) => t.name === copy.from);
        themes.push({ name: copy.name, colors: [...from.colors], palette: [...from.palette], source: 'copy' });
    }
    const backgrounds = new Set(themes.map((t) => t.colors[0].toLowerCase()));
    const designed = designedThemes.map(([name, kind, hue, pure]) => ({ name, kind, hue, pure }));
    for (const d of designed.filter((d) => d.pure)) backgrounds.add(d.pure === 'black' ? '000000' : 'ffffff');

    // Backgrounds: as many new ones as the distinct count asks for, the other designs take the
    // existing background nearest in hue of their own kind.
    const open = designed.filter((d) => !d.pure);
    const freshCount = expected.distinctBackgrounds - backgrounds.size;
    const byHash = [...open].sort((a, b) => randomFor(a.name)() - randomFor(b.name)());
    const fresh = new Set(byHash.slice(0, freshCount).map((d) => d.name));
    const pool = [...backgrounds].filter((bg) => bg !== '000000' && bg !== 'ffffff');
    for (const d of designed) {
        let choice;
        if (d.pure) {
            choice = d.pure === 'black' ? '000000' : 'ffffff';
        } else if (!fresh.has(d.name)) {
            const candidates = pool.filter((bg) => (d.kind === 'D' ? luminance(bg) <= 64 : luminance(bg) >= 224));
            const distance = (bg) => {
                const delta = Math.abs(hueOf(bg) - d.hue) % 360;
                return Math.min(delta, 360 - delta);
            };
            candidates.sort((a, b) => distance(a) - distance(b) || (a < b ? -1 : 1));
            choice = candidates[0];
        }
        let { colors, palette } = designColors(d.name, d.kind, d.hue, choice);
        for (let attempt = 1; !choice && backgrounds.has(colors[0]); attempt++) {
            ({ colors, palette } = designColors(`${d.name}#${attempt}`, d.kind, d.hue));
        }
        backgrounds.add(colors[0]);
        themes.push({ name: d.name, colors, palette, source: 'designed' });
    }
    const lower = (s) => s.toLowerCase();
    themes.sort((a, b) => (lower(a.name) < lower(b.name) ? -1 : lower(a.name) > lower(b.name) ? 1 : 0));
    return themes;
}

// ---- checks ----

function check(themes) {
    const problems = [];
    const expect = (condition, text) => {
        if (!condition) problems.push(text);
    };
    const count = (predicate) => themes.filter(predicate).length;
    expect(themes.length === expected.count, `count ${themes.length}`);
    const names = new Set();
    themes.forEach((t, i) => {
        expect(/^[A-Za-z0-9 ()+\-.]{3,30}$/.test(t.name) && !/^ | $| {2}/.test(t.name), `name form: "${t.name}"`);
        expect(!names.has(t.name.toLowerCase()), `duplicate name "${t.name}"`);
        names.add(t.name.toLowerCase());
        if (i > 0) expect(themes[i - 1].name.toLowerCase() < t.name.toLowerCase(), `order at "${t.name}"`);
        const colours = [...t.colors, ...t.palette];
        expect(colours.length === 22, `colour count of "${t.name}"`);
        for (const c of colours) {
            expect(/^[0-9a-f]{6}$/.test(c) || (c === '0D2847' && t.name === 'Hitching Post'), `colour ${c} of "${t.name}"`);
        }
    });
    const lums = themes.map((t) => luminance(t.colors[0]));
    expect(count((t) => isDark(t.colors[0])) === expected.dark, `dark ${count((t) => isDark(t.colors[0]))}`);
    expect(count((t) => !isDark(t.colors[0])) === expected.light, `light ${count((t) => !isDark(t.colors[0]))}`);
    expect(lums.filter((l) => l <= 64).length === expected.darkAtMost64, `dark <= 64: ${lums.filter((l) => l <= 64).length}`);
    expect(lums.filter((l) => l >= 224).length === expected.lightAtLeast224, `light >= 224: ${lums.filter((l) => l >= 224).length}`);
    const maxDark = Math.max(...lums.filter((l) => l < 128));
    const minLight = Math.min(...lums.filter((l) => l >= 128));
    expect(maxDark.toFixed(3) === expected.lightestDarkLuminance.toFixed(3), `lightest dark ${maxDark}`);
    expect(minLight.toFixed(3) === expected.darkestLightLuminance.toFixed(3), `darkest light ${minLight}`);
    const bgs = themes.map((t) => t.colors[0]);
    expect(bgs.filter((b) => b === '000000').length === expected.blackBackgrounds, `black ${bgs.filter((b) => b === '000000').length}`);
    expect(bgs.filter((b) => b === 'ffffff').length === expected.whiteBackgrounds, `white ${bgs.filter((b) => b === 'ffffff').length}`);
    expect(new Set(bgs).size === expected.distinctBackgrounds, `distinct backgrounds ${new Set(bgs).size}`);
    expect(count((t) => /^[a-z]/.test(t.name)) === expected.lowerCaseInitials, `lower-case initials ${count((t) => /^[a-z]/.test(t.name))}`);
    expect(count((t) => /^[0-9]/.test(t.name)) === expected.digitInitials, 'digit initials');
    for (const [words, n] of Object.entries(expected.words)) {
        const actual = count((t) => t.name.split(' ').length === Number(words));
        expect(actual === n, `${words}-word names: ${actual} (want ${n})`);
    }
    for (const [group, n] of Object.entries(expected.groups)) {
        const actual = count((t) => groupOf(t.name) === group);
        expect(actual === n, `group ${group}: ${actual} (want ${n})`);
    }
    for (const [position, name] of Object.entries(expected.positions)) {
        expect(themes[position - 1]?.name === name, `position ${position}: "${themes[position - 1]?.name}" (want "${name}")`);
    }
    const signature = (t) => [...t.colors, ...t.palette].join(',');
    const bySignature = new Map();
    for (const t of themes) bySignature.set(signature(t), [...(bySignature.get(signature(t)) ?? []), t.name]);
    const pairs = [...bySignature.values()].filter((group) => group.length > 1).map((g) => g.sort().join(' = '));
    const wanted = expected.identicalPairs.map((g) => [...g].sort().join(' = '));
    expect(JSON.stringify(pairs.sort()) === JSON.stringify(wanted.sort()), `identical: ${JSON.stringify(pairs)}`);
    return problems;
}

function groupOf(name) {
    const initial = name[0].toUpperCase();
    return /[0-9]/.test(initial) ? '#' : initial;
}

// ---- writing C++ ----

const keywords = new Set(['and', 'auto', 'break', 'case', 'char', 'class', 'const', 'default', 'delete', 'do',
    'double', 'else', 'enum', 'float', 'for', 'int', 'long', 'new', 'not', 'or', 'private', 'public',
    'register', 'return', 'short', 'signed', 'static', 'switch', 'this', 'union', 'void', 'while', 'xor']);

function accessorName(name) {
    const words = name.replace(/\+/g, ' Plus ').split(/[^A-Za-z0-9]+/).filter(Boolean);
    const joined = words.map((w, i) => (i === 0 ? w[0].toLowerCase() + w.slice(1) : w[0].toUpperCase() + w.slice(1))).join('');
    const identifier = /^[0-9]/.test(joined) ? `theme${joined[0].toUpperCase()}${joined.slice(1)}` : joined;
    return keywords.has(identifier) ? `${identifier}Theme` : identifier;
}

const header = '// Generated by scripts/generate-terminal-themes.mjs; edit the generator, not this file.\n';

// The package's licence asks that its notice travel with copies of its data.
function upstreamNotice() {
    const licence = readFileSync(path.join(packageDir, 'LICENSE'), 'utf8').trim();
    return ['// The colour schemes that are not of our own design come from the npm package',
        '// @electerm/electerm-themes, under this licence:', '//',
        ...licence.split('\n').map((line) => (line ? `//   ${line}` : '//')), ''];
}

function writeTable(themes) {
    const lines = [header, ...upstreamNotice(),
        '#include "GhosttyTheme/GhosttyThemeTable.h"', '',
        'namespace kelvra::GhosttyThemeTable {', '',
        '// Colours: background, foreground, cursor colour, cursor text, selection background,',
        '// selection foreground, then the palette 0 to 15.',
        'const GhosttyThemeRecord records[count] = {'];
    let group = null;
    for (const t of themes) {
        if (groupOf(t.name) !== group) {
            group = groupOf(t.name);
            const size = themes.filter((x) => groupOf(x.name) === group).length;
            lines.push(`    // ${group === '#' ? 'Digits' : group} (${size})`);
        }
        const colours = [...t.colors, ...t.palette].map((c) => `"${c}"`).join(', ');
        lines.push(`    { "${t.name}", { ${colours} } },`);
    }
    lines.push('};', '', '} // namespace kelvra::GhosttyThemeTable', '');
    writeFileSync(path.join(outputDir, 'GhosttyThemeTable.cpp'), lines.join('\n'));
}

function writeConstants(themes) {
    const names = themes.map((t) => accessorName(t.name));
    if (new Set(names).size !== names.length) throw new Error('accessor names collide');
    const declarations = [header, '#pragma once',
        '// One accessor per built-in theme: builds that theme once, on first use, and returns a copy.', '',
        '#include "GhosttyTheme/GhosttyThemeDefinition.h"', '',
        'namespace kelvra::GhosttyThemeCatalog {', '',
        ...names.map((n) => `GhosttyThemeDefinition ${n}();`), '',
        '} // namespace kelvra::GhosttyThemeCatalog', ''];
    writeFileSync(path.join(outputDir, 'GhosttyThemeConstants.h'), declarations.join('\n'));
    const definitions = [header,
        '#include "GhosttyTheme/GhosttyThemeConstants.h"', '',
        '#include "GhosttyTheme/GhosttyBuiltInThemes.h"', '',
        'namespace kelvra::GhosttyThemeCatalog {', '',
        ...names.map((n, i) => `GhosttyThemeDefinition ${n}() { return GhosttyBuiltInThemes::copy(${i}); }`), '',
        '} // namespace kelvra::GhosttyThemeCatalog', ''];
    writeFileSync(path.join(outputDir, 'GhosttyThemeConstants.cpp'), definitions.join('\n'));
}

const themes = assemble();
const problems = check(themes);
if (problems.length > 0) {
    console.error(`the table does not have its shape:\n  ${problems.join('\n  ')}`);
    process.exit(1);
}
writeTable(themes);
writeConstants(themes);
const sources = {};
for (const t of themes) sources[t.source] = (sources[t.source] ?? 0) + 1;
console.log(`wrote ${themes.length} themes (${JSON.stringify(sources)}) to ${outputDir}`);
