// Driver of bench/viewer.sh: times, inside the real window, (1) the click on a tab holding the
// 100-page drawing set until the page viewer reports its first page drawn, (2) the same bytes
// handed to a fresh page viewer frame until its first page is drawn (the file already local:
// no service, no transfer into the page), and (3) the click on the 5,000 × 50 workbook's tab
// until its grid shows cells. The times are taken in the page (performance.now()).
import { APP_ORIGIN, startAutomatedHost, waitForMounted } from '../tests/e2e/lib/host.mjs';
import { freshDir } from '../tests/e2e/lib/paths.mjs';
import { startService } from '../tests/e2e/lib/service.mjs';
import { serviceRequest } from '../tests/e2e/lib/service-http.mjs';
import { signInWithPassword } from '../tests/e2e/lib/shell.mjs';
import { waitFor } from '../tests/e2e/lib/wait.mjs';

const RUNS = Number(process.env.VIEWER_BENCH_RUNS ?? 3);
const PASSWORD = 'Mavoli-Demo-1';
const SARAH = 'sarah.mitchell@harbourside.example';
const ORG = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const line = (name, values, target) =>
  console.log(`${name.padEnd(34)} ${median(values).toFixed(0).padStart(7)} ${Math.max(...values).toFixed(0).padStart(7)}  ${target}`);

// In the page: keeps a copy of every large file the viewer reads (before its transfer to the frame
// empties it) and notes when a frame reports a drawn page.
const INSTRUMENT = `
  if (!window.__bench) {
    window.__bench = { rendered: [], bytes: null };
    // The viewer reads a fetched file with Blob.arrayBuffer() before handing it to its frame.
    const read = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = async function () {
      const bytes = await read.call(this);
      if (this.size > 1e6) window.__bench.bytes = bytes.slice(0);
      return bytes;
    };
    const asBlob = Response.prototype.blob;
    Response.prototype.blob = async function () {
      const blob = await asBlob.call(this);
      if (blob.size > 1e6) window.__bench.blob = blob;
      return blob;
    };
    window.addEventListener('message', (event) => {
      if (event.data && event.data.type === 'pdfjs:page-rendered') window.__bench.rendered.push({ at: performance.now(), source: event.source });
    });
  }`;

async function main() {
  const service = await startService({ name: 'viewer-bench-service', args: ['--demo-password', PASSWORD, '--fast-password-hashing'] });
  let host;
  try {
    const login = await serviceRequest(service, '/api/auth/login', { method: 'POST', json: { email: SARAH, password: PASSWORD } });
    const cookie = String(login.headers['set-cookie']).split(';')[0];
    const ask = async (path, options = {}) => {
      const answer = await serviceRequest(service, path, { ...options, headers: { Cookie: cookie } });
      return answer.text ? JSON.parse(answer.text) : null;
    };
    const layout = await ask(`/api/organisation/${ORG}/layout`);
    const project = layout.projects[0].id ?? layout.projects[0].projectId;
    const seeded = await ask('/api/dev/documents/viewer-bench-seed', { method: 'POST', json: { organisationId: ORG, projectId: project } });
    if (!seeded?.success) throw new Error(`bench seed refused: ${JSON.stringify(seeded)}`);
    const small = (await ask(`/api/project/${ORG}/${project}/documents/register`)).documents.data.find((row) => row.contentType === 'application/pdf' && row.id !== seeded.drawingSet);

    host = await startAutomatedHost({ name: 'viewer-bench', dataDir: freshDir(), args: ['--service-url', service.url, '--extra-ca', service.caFile] });
    const session = host.session;
    await session.command('POST', '/timeouts', { script: 180_000 });
    await waitForMounted(session);
    await signInWithPassword(session, SARAH, PASSWORD);
    await waitFor(async () => (await session.execute('return location.pathname')) === '/dashboard', { what: 'the dashboard' });

    const viaService = [];
    const local = [];
    const sheet = [];
    for (let run = 0; run < RUNS; run += 1) {
      await session.navigate(`${APP_ORIGIN}/${ORG}/${project}/documents/view?ids=${small.id},${seeded.drawingSet},${seeded.spreadsheet}&activeTab=${small.id}`);
      await waitForMounted(session);
      await session.execute(INSTRUMENT);
      await waitFor(async () => /^Page 1 of/.test(await session.execute(`return document.querySelector('[data-testid="page-indicator"]')?.textContent.trim() ?? ''`)), { what: 'the first tab', timeout: 60_000 });

      // (1) The drawing set's tab, clicked.
      const start = await session.execute(`window.__bench.rendered = []; const t = performance.now(); document.querySelectorAll('[role="tab"]')[1].click(); return t;`);
      // Only a page drawn by the new tab's own frame counts (the previous tab's frame may still report).
      const drawnAt = `const frame = document.querySelector('[data-testid="pdf-pane"] iframe');
        return window.__bench.rendered.find((entry) => frame && entry.source === frame.contentWindow)?.at ?? null;`;
      await waitFor(async () => (await session.execute(drawnAt)) !== null, { what: 'the drawing set drawn', timeout: 120_000 });
      viaService.push((await session.execute(drawnAt)) - start);
      console.error(`run ${run + 1}: drawing set first page through the service ${viaService.at(-1).toFixed(0)} ms`);

      // (2) The same bytes to a fresh page viewer.
      const localRun = await session.executeAsync(`
        const done = arguments[arguments.length - 1];
        const frame = document.createElement('iframe');
        frame.setAttribute('sandbox', 'allow-scripts');
        frame.style.cssText = 'position:fixed;left:0;top:0;width:900px;height:700px;z-index:9999;border:0';
        let start = 0;
        let stage = 'frame created';
        const give = (result) => { window.removeEventListener('message', listen); frame.remove(); done(result); };
        const timer = setTimeout(() => give({ failed: stage }), 120000);
        function listen(event) {
          if (event.source !== frame.contentWindow) return;
          try {
            if (event.data?.type === 'pdfjs:ready') {
              stage = 'ready, bytes ' + (window.__bench.bytes ? window.__bench.bytes.byteLength : 'none') + ', blob ' + (window.__bench.blob?.size ?? 'none');
              const copy = window.__bench.bytes ? Promise.resolve(window.__bench.bytes.slice(0)) : window.__bench.blob.arrayBuffer();
              copy.then((bytes) => {
                start = performance.now();
                frame.contentWindow.postMessage({ type: 'load-document', data: bytes }, '*', [bytes]);
                stage = 'bytes sent';
              }, (error) => give({ failed: stage + ': ' + error.message }));
            } else if (event.data?.type === 'pdfjs:document-loaded') {
              stage = 'document loaded';
              frame.contentWindow.postMessage({ type: 'set-zoom', scale: 'auto' }, '*');
            } else if (event.data?.type === 'pdfjs:page-rendered') {
              clearTimeout(timer);
              give({ ms: performance.now() - start });
            } else if (event.data?.type === 'pdfjs:load-failed' || event.data?.type === 'pdfjs:error') {
              clearTimeout(timer);
              give({ failed: event.data.type + ' ' + event.data.message });
            }
          } catch (error) {
            clearTimeout(timer);
            give({ failed: stage + ': ' + error.message });
          }
        }
        window.addEventListener('message', listen);
        frame.src = '/pdfjs/web/viewer.html';
        document.body.appendChild(frame);`, [], 200_000);
      if (localRun.failed) console.error(`local reference not measured: ${localRun.failed}`);
      else local.push(localRun.ms);
      const localMs = localRun.ms ?? NaN;

      // (3) The workbook's tab, clicked.
      const sheetStart = await session.execute(`const t = performance.now(); document.querySelectorAll('[role="tab"]')[2].click(); return t;`);
      const sheetEnd = await session.executeAsync(`
        const done = arguments[arguments.length - 1];
        const started = performance.now();
        const check = () => {
          const view = document.querySelector('[data-testid="spreadsheet-view"]');
          if (view?.querySelector('[role="gridcell"]')) done({ at: performance.now() });
          else if (view?.querySelector('[role="alert"]')) done({ failed: view.textContent.trim() });
          else if (performance.now() - started > 150000) done({ failed: 'no grid within 150 s' });
          else requestAnimationFrame(check);
        };
        check();`, [], 200_000);
      if (sheetEnd.failed) throw new Error(`workbook not shown: ${sheetEnd.failed}`);
      sheet.push(sheetEnd.at - sheetStart);
      console.error(`run ${run + 1}: service ${viaService.at(-1).toFixed(0)} ms, local ${localMs.toFixed(0)} ms, workbook ${sheet.at(-1).toFixed(0)} ms`);
    }
    console.log(`${'name'.padEnd(34)} ${'median'.padStart(7)} ${'worst'.padStart(7)}  target`);
    line('drawing set first page (service)', viaService, '< 1500 ms');
    if (local.length > 0) line('same bytes, local, fresh viewer', local, 'reference');
    line('5,000 x 50 workbook grid shown', sheet, '< 2000 ms');
    console.log(local.length > 0 ? `ratio service / local: ${(median(viaService) / median(local)).toFixed(2)}` : 'ratio service / local: not measured');
  } finally {
    await host?.close();
    await service.stop();
  }
}

main().catch((error) => {
  console.error(`viewer bench failed: ${error.stack ?? error}`);
  process.exit(1);
});
