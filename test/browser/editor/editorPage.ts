import type { Page } from '@playwright/test';
import { expect } from '../fixtures';

/** Opens the editor test page and waits until the editor is mounted. */
export async function openEditor(page: Page, query = ''): Promise<void> {
  await page.goto(`/pages/editor.html${query}`);
  await page.waitForFunction(() => window.editorTest?.ready === true);
  await expect(page.locator('.tiptap.ProseMirror')).toBeVisible();
}

/** The document of the latest onEdit call. */
export function lastEdit(page: Page) {
  return page.evaluate(() => window.editorTest.edits.at(-1) ?? null);
}

/** The latest emitted document's top-level node types. */
export async function blockTypes(page: Page): Promise<string[]> {
  const edit = await lastEdit(page);
  return (edit?.content.content ?? []).map((node) => node.type);
}

export function body(page: Page) {
  return page.locator('.tiptap.ProseMirror');
}

/** A toolbar button by its label, in the visible row (the measuring copy is hidden from roles). */
export function tool(page: Page, label: string) {
  return page
    .locator('header.toolbar .toolbar-tools')
    .getByRole('button', { name: label, exact: true });
}

/** Answers the page's alert, prompt and confirm dialogs in order and records their texts. */
export function answerDialogs(page: Page, answers: Array<string | null> = []) {
  const seen: Array<{ type: string; message: string; defaultValue: string }> = [];
  page.on('dialog', async (dialog) => {
    seen.push({
      type: dialog.type(),
      message: dialog.message(),
      defaultValue: dialog.defaultValue(),
    });
    const answer = dialog.type() === 'prompt' ? answers.shift() : undefined;
    if (answer === null) await dialog.dismiss();
    else await dialog.accept(answer ?? undefined);
  });
  return seen;
}

export interface FileSpec {
  name: string;
  type: string;
  /** Size in bytes; the content is a tiny PNG padded with zeros. */
  size?: number;
}

const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

function transferScript() {
  return (specs: FileSpec[], png: string) => {
    const head = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    for (const spec of specs) {
      const bytes = new Uint8Array(Math.max(spec.size ?? head.length, head.length));
      bytes.set(head);
      transfer.items.add(new File([bytes], spec.name, { type: spec.type }));
    }
    return transfer;
  };
}

/** Pastes files (and optionally HTML and text) into the editor as a clipboard would. */
export async function paste(page: Page, files: FileSpec[], html?: string, text?: string) {
  await page.evaluate(
    ({ files, html, text, png, make }) => {
      const transfer = (0, eval)(make)(files, png) as DataTransfer;
      if (html !== undefined) transfer.setData('text/html', html);
      if (text !== undefined) transfer.setData('text/plain', text);
      const event = new ClipboardEvent('paste', {
        clipboardData: transfer,
        bubbles: true,
        cancelable: true,
      });
      document.querySelector('.tiptap')!.dispatchEvent(event);
    },
    { files, html, text, png: PNG_BASE64, make: transferScript().toString() },
  );
}

/** Drops files from outside the page at a point of the window. */
export async function drop(page: Page, files: FileSpec[], point: { x: number; y: number }) {
  await page.evaluate(
    ({ files, point, png, make }) => {
      const transfer = (0, eval)(make)(files, png) as DataTransfer;
      const target = document.elementFromPoint(point.x, point.y)!;
      const init = {
        dataTransfer: transfer,
        clientX: point.x,
        clientY: point.y,
        bubbles: true,
        cancelable: true,
      };
      target.dispatchEvent(new DragEvent('dragover', init));
      target.dispatchEvent(new DragEvent('drop', init));
    },
    { files, point, png: PNG_BASE64, make: transferScript().toString() },
  );
}

/** Sends a native Format menu command the way the menu bridge does. */
export async function formatCommand(page: Page, command: string) {
  await page.evaluate((c) => {
    window.dispatchEvent(new CustomEvent('vexalune:editor-format', { detail: { command: c } }));
  }, command);
}

/** The image nodes of the latest emitted document. */
export async function imageNodes(page: Page) {
  const edit = await lastEdit(page);
  return (edit?.content.content ?? [])
    .filter((node) => node.type === 'image')
    .map((node) => node.attrs as { attachmentId: string; alt: string; widthPercent: number });
}
