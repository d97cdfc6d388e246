// Fails the web build when the front end uses a browser API newer than the browsers it promises
// to run in. The TypeScript checker resolves every property access, call and global name of the
// page's code to the interface it belongs to (CanvasRenderingContext2D, ObjectConstructor, …),
// and MDN's browser compatibility data says in which version of each browser that member first
// shipped. A member no target browser data knows of is not judged; a member one target lacks, or
// gained only after the target version, is reported with the file and line.
import bcd from '@mdn/browser-compat-data' with { type: 'json' };
import ts from 'typescript';

/**
 * The oldest browsers the front end runs in. Chromium 99 (WebView2 and Android's web view follow
 * Chrome), Safari 16.1 (the desktop shell's WebKitGTK and iOS) and Firefox 112: the first
 * releases with conic gradients on the 2D canvas, which the board's rainbow bubble is drawn with.
 */
export const BROWSER_TARGETS = { chrome: '99', safari: '16.1', firefox: '112' };

/** The same targets for esbuild, which lowers newer syntax and refuses what it cannot lower. */
export const ESBUILD_TARGETS = ['es2022', ...Object.entries(BROWSER_TARGETS).map(([b, v]) => `${b}${v}`)];

const versionParts = (v) => v.replace(/^≤/, '').split('.').map(Number);

function atOrBefore(added, target) {
  const a = versionParts(added);
  const t = versionParts(target);
  for (let i = 0; i < Math.max(a.length, t.length); i++) {
    const x = a[i] ?? 0;
    const y = t[i] ?? 0;
    if (x !== y) return x < y;
  }
  return true;
}

/**
 * Whether the browser's target version has the feature: some statement without a flag, prefix or
 * other name covers it (added at or before the target, not removed by then). A partial
 * implementation counts: the member is there, and its notes concern details.
 */
function covers(support, target) {
  const statements = Array.isArray(support) ? support : [support];
  return statements.some(
    (s) =>
      s &&
      !s.flags &&
      !s.prefix &&
      !s.alternative_name &&
      typeof s.version_added === 'string' &&
      s.version_added !== 'preview' &&
      atOrBefore(s.version_added, target) &&
      !(typeof s.version_removed === 'string' && atOrBefore(s.version_removed, target)),
  );
}

/** Browsers of the targets whose target version lacks the feature, e.g. ["safari 16.1"]. */
function tooNew(compat, targets) {
  const late = [];
  for (const [browser, target] of Object.entries(targets)) {
    const support = compat.support?.[browser];
    if (support !== undefined && !covers(support, target)) late.push(`${browser} ${target}`);
  }
  return late;
}

/** BCD's record for a member of a type, or for a global name, or null. */
function compatOf(typeName, member) {
  const builtin = /^(.*)Constructor$/.exec(typeName);
  const candidates = builtin
    ? [bcd.javascript.builtins[builtin[1]]?.[member], bcd.api[builtin[1]]?.[member]]
    : [bcd.api[typeName]?.[member], bcd.javascript.builtins[typeName]?.[member]];
  if (typeName === '') candidates.push(bcd.api[member], bcd.javascript.builtins[member]);
  for (const c of candidates) if (c?.__compat) return c.__compat;
  return null;
}

const fromLibrary = (program, symbol) =>
  (symbol?.declarations ?? []).some((d) => program.isSourceFileDefaultLibrary(d.getSourceFile()));

/** Names of the object's type and of every type it inherits from, nearest first. */
function typeNames(checker, type) {
  const names = [];
  const seen = new Set();
  const visit = (t) => {
    const symbol = t.getSymbol() ?? t.aliasSymbol;
    if (!symbol || seen.has(symbol)) return;
    seen.add(symbol);
    names.push(symbol.getName());
    if (t.isClassOrInterface()) for (const base of checker.getBaseTypes(t)) visit(base);
  };
  if (type.isUnion()) type.types.forEach(visit);
  else visit(checker.getApparentType(type));
  return names;
}

/** Every use of a library member newer than the targets in the program of these entry files. */
export function findNewerApis(entries, targets = BROWSER_TARGETS, options = {}) {
  const program = ts.createProgram(entries, {
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    lib: ['lib.es2022.d.ts', 'lib.dom.d.ts', 'lib.dom.iterable.d.ts'],
    strict: true,
    noEmit: true,
    skipLibCheck: true,
    types: [],
    ...options,
  });
  const checker = program.getTypeChecker();
  const found = [];
  const report = (node, name, late) => {
    const file = node.getSourceFile();
    const { line } = file.getLineAndCharacterOfPosition(node.getStart());
    found.push(`${file.fileName}:${line + 1}: ${name} is missing in ${late.join(', ')}`);
  };
  const judge = (node, names, member) => {
    for (const typeName of names) {
      const compat = compatOf(typeName, member);
      if (!compat) continue;
      const late = tooNew(compat, targets);
      const owner = typeName.replace(/Constructor$/, '');
      if (late.length) report(node, owner ? `${owner}.${member}` : member, late);
      return;
    }
  };
  // A member the file tests for with `typeof … .member` is used only where the browser has it.
  let tested = new Set();
  const collectTested = (node) => {
    if (ts.isTypeOfExpression(node) && ts.isPropertyAccessExpression(node.expression)) tested.add(node.expression.name.text);
    ts.forEachChild(node, collectTested);
  };
  const visit = (node) => {
    if (ts.isPropertyAccessExpression(node)) {
      const symbol = checker.getSymbolAtLocation(node.name);
      if (!tested.has(node.name.text) && fromLibrary(program, symbol)) {
        judge(node.name, typeNames(checker, checker.getTypeAtLocation(node.expression)), node.name.text);
      }
    } else if (ts.isIdentifier(node) && !ts.isPropertyAccessExpression(node.parent)) {
      const symbol = checker.getSymbolAtLocation(node);
      const declarations = symbol?.declarations ?? [];
      const global = declarations.some((d) => ts.isSourceFile(d.parent?.parent ?? d.parent) || ts.isVariableDeclaration(d) || ts.isFunctionDeclaration(d));
      if (global && fromLibrary(program, symbol)) judge(node, [''], node.text);
    }
    ts.forEachChild(node, visit);
  };
  for (const file of program.getSourceFiles()) {
    if (program.isSourceFileDefaultLibrary(file) || file.isDeclarationFile) continue;
    tested = new Set();
    collectTested(file);
    visit(file);
  }
  return found;
}
