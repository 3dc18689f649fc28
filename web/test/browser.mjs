// Chromium driven by playwright-core: the system's browser (chromium on PATH,
// or NUX_CHROMIUM), headless, with nothing reaching the network.
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

export function findChromium() {
  if (process.env.NUX_CHROMIUM) return process.env.NUX_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('No Chromium found: install it (Debian: apt-get install chromium) or set NUX_CHROMIUM');
}

// Without a GPU, as the tests run it. With `gpu`, as on a machine with one:
// SwiftShader, Chromium's GPU drawn in software, taken as that machine's
// GPU, so that the page's canvases and its compositing are drawn there, in
// Chromium's GPU process, as they are on a GPU (the benchmarks' page CPU).
export async function launchBrowser({ gpu = false } = {}) {
  const graphics = gpu ? ['--use-gl=angle', '--use-angle=swiftshader', '--ignore-gpu-blocklist']
                       : ['--disable-gpu'];
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: [...graphics, '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}
