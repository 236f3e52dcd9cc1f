import type { Page } from '@playwright/test';
import { test } from '../../test/browser/fixtures';

const KEYSTROKES = 200;

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

/**
 * Keystroke to painted frame: from the key event's time stamp to a task
 * queued from the next animation frame, which runs once that frame is drawn.
 */
async function typingLatencies(page: Page): Promise<number[]> {
  await page.evaluate(() => {
    const w = window as unknown as { latencies: number[]; pending: Promise<void> | null };
    w.latencies = [];
    w.pending = null;
    document.addEventListener(
      'keydown',
      (event) => {
        const start = event.timeStamp;
        w.pending = new Promise((done) => {
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => {
              w.latencies.push(performance.now() - start);
              done();
            };
            channel.port2.postMessage(null);
          });
        });
      },
      true,
    );
  });
  for (let i = 0; i < KEYSTROKES; i += 1) {
    await page.keyboard.press(i % 10 === 9 ? 'Space' : 'KeyA');
    await page.evaluate(() => (window as unknown as { pending: Promise<void> }).pending);
  }
  return page.evaluate(() => (window as unknown as { latencies: number[] }).latencies);
}

async function measure(page: Page, query: string, label: string): Promise<void> {
  await page.goto(`/pages/editor.html${query}`);
  await page.waitForFunction(() => window.editorTest?.ready === true, null, { timeout: 120_000 });
  const openMs = await page.evaluate(() => window.editorTest.mountedAt);
  const size = await page.evaluate(async () => {
    const note = await window.editorTest.repository.getNote(window.editorTest.noteId);
    const content = note!.content.content ?? [];
    return {
      bytes: new Blob([JSON.stringify(note!.content)]).size,
      images: content.filter((n) => n.type === 'image').length,
      tables: content.filter((n) => n.type === 'table').length,
    };
  });
  // Type at the end of the document, as a user continuing a note does.
  await page.locator('.tiptap').click();
  await page.keyboard.press('Control+End');
  const latencies = (await typingLatencies(page)).sort((a, b) => a - b);
  process.stdout.write(
    `editor typing, ${label} (${(size.bytes / 1e6).toFixed(2)} MB JSON, ${size.images} images, ` +
      `${size.tables} tables): open ${openMs.toFixed(0)} ms; keystroke to frame over ` +
      `${latencies.length} keys p50 ${percentile(latencies, 50).toFixed(1)} ms, ` +
      `p99 ${percentile(latencies, 99).toFixed(1)} ms\n`,
  );
}

test('typing latency in a short and a long note', async ({ page }) => {
  await measure(page, '', 'short note');
  await measure(page, '?fixture=long', 'long note');
});
