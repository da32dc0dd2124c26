// `make` and `make deps` on a copy of the tree's Makefile and scripts/install-deps.sh: npm ci runs
// only when the lockfile changed since the last install, and a build without the packages it needs
// says what to run. npm, dpkg-query, apt-get, sudo and cmake are stand-ins that note their calls.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { appendFileSync, chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

const source = join(dirname(fileURLToPath(import.meta.url)), '../..');
let tree;
let fakes;
let log;

function script(path, text) {
  writeFileSync(path, `#!/bin/sh\n${text}\n`);
  chmodSync(path, 0o755);
}

before(() => {
  tree = mkdtempSync(join(tmpdir(), 'tomeweave-setup-'));
  mkdirSync(join(tree, 'scripts'));
  mkdirSync(join(tree, 'frontend'));
  copyFileSync(join(source, 'Makefile'), join(tree, 'Makefile'));
  copyFileSync(join(source, 'scripts/install-deps.sh'), join(tree, 'scripts/install-deps.sh'));
  chmodSync(join(tree, 'scripts/install-deps.sh'), 0o755);
  for (const file of ['package.json', 'package-lock.json'])
    copyFileSync(join(source, 'frontend', file), join(tree, 'frontend', file));

  fakes = join(tree, 'fakes');
  log = join(tree, 'calls.log');
  mkdirSync(fakes);
  const note = (name) => `echo "${name} $*" >> '${log}'`;
  // Like npm ci: node_modules made anew, with a hidden lockfile that is not package-lock.json.
  script(join(fakes, 'npm'), `${note('npm')}
[ "$1" = ci ] || exit 0
[ -z "$FAKE_NPM_FAILS" ] || exit 1
rm -rf node_modules && mkdir -p node_modules/.bin
echo '{"packages": {}}' > node_modules/.package-lock.json
printf '#!/bin/sh\\n' > node_modules/.bin/tsc`);
  // Every package installed but those named in FAKE_MISSING.
  script(join(fakes, 'dpkg-query'), `shift 2
for p in "$@"; do
  case " $FAKE_MISSING " in *" $p "*) echo "$p deinstall ok config-files" ;; *) echo "$p install ok installed" ;; esac
done`);
  script(join(fakes, 'apt-get'), note('apt-get'));
  script(join(fakes, 'sudo'), 'exec "$@"');
  script(join(fakes, 'cmake'), note('cmake'));
});

after(() => rmSync(tree, { recursive: true, force: true }));

function make(target, env = {}) {
  writeFileSync(log, '');
  const args = target ? ['-C', tree, target] : ['-C', tree];
  const run = spawnSync('make', args, {
    encoding: 'utf8',
    env: { ...process.env, MAKEFLAGS: '', PATH: `${fakes}:${process.env.PATH}`, ...env },
  });
  const calls = readFileSync(log, 'utf8').split('\n').filter(Boolean);
  return { status: run.status, output: run.stdout + run.stderr, calls };
}

const npmCi = (calls) => calls.filter((c) => c.startsWith('npm ci'));
const cmake = (calls) => calls.filter((c) => c.startsWith('cmake'));

test('plain make on a fresh clone says what to run and builds nothing', () => {
  const run = make();
  assert.notEqual(run.status, 0);
  assert.match(run.output, /npm packages are not installed/);
  assert.match(run.output, /Run 'make deps'/);
  assert.doesNotMatch(run.output, /not found/);
  assert.deepEqual(cmake(run.calls), []);
});

test('npm ci runs on the first install and then only when the lockfile changed', () => {
  assert.equal(npmCi(make('deps').calls).length, 1);
  assert.equal(npmCi(make('deps').calls).length, 0);
  assert.equal(npmCi(make('deps').calls).length, 0);

  const built = make();
  assert.equal(built.status, 0, built.output);
  assert.equal(cmake(built.calls).length, 2, built.calls.join('\n')); // configure, build

  // Another lockfile: make asks for an install, which runs npm ci once more.
  appendFileSync(join(tree, 'frontend/package-lock.json'), '\n');
  const stale = make();
  assert.notEqual(stale.status, 0);
  assert.match(stale.output, /not installed as frontend\/package-lock.json pins them/);
  assert.deepEqual(cmake(stale.calls), []);
  assert.equal(npmCi(make('deps').calls).length, 1);
  assert.equal(npmCi(make('deps').calls).length, 0);

  // node_modules gone: installed again.
  rmSync(join(tree, 'frontend/node_modules'), { recursive: true });
  assert.equal(npmCi(make('deps').calls).length, 1);
});

test('a failed npm ci is tried again on the next install', () => {
  appendFileSync(join(tree, 'frontend/package-lock.json'), '\n');
  const failed = make('deps', { FAKE_NPM_FAILS: '1' });
  assert.notEqual(failed.status, 0);
  assert.equal(npmCi(failed.calls).length, 1);
  assert.equal(npmCi(make('deps').calls).length, 1);
  assert.equal(npmCi(make('deps').calls).length, 0);
});

test('a missing Debian package stops make with its name and is installed by make deps', () => {
  const env = { FAKE_MISSING: 'libzip-dev xvfb' };
  const run = make(undefined, env);
  assert.notEqual(run.status, 0);
  // Only what building needs: xvfb is for the tests.
  assert.match(run.output, /Debian packages missing: libzip-dev\n/);
  assert.deepEqual(cmake(run.calls), []);

  const installed = make('deps', env);
  assert.equal(installed.status, 0, installed.output);
  const apt = installed.calls.filter((c) => c.startsWith('apt-get install'));
  assert.equal(apt.length, 1);
  assert.match(apt[0], / libzip-dev xvfb$/);
  assert.equal(existsSync(join(tree, 'frontend/node_modules/.tomeweave-lockfile-sha256')), true);
});
