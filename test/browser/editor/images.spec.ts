import type { Page } from '@playwright/test';
import { expect, test } from '../fixtures';
import {
  answerDialogs,
  blockTypes,
  body,
  drop,
  imageNodes,
  lastEdit,
  openEditor,
  paste,
  tool,
} from './editorPage';

const added = (page: Page) => page.evaluate(() => window.editorTest.added);
const MiB = 1024 * 1024;

test.beforeEach(async ({ page }) => {
  await openEditor(page);
  await body(page).click();
  await page.keyboard.type('first');
  await page.keyboard.press('Enter');
  await page.keyboard.type('second');
});

test('a pasted clipboard image is stored and inserted alone, named after its type', async ({
  page,
}) => {
  await paste(page, [{ name: '', type: 'image/png;foo=bar' }], '<p>ignored html</p>', 'ignored');
  await expect(page.locator('.image-attachment img')).toBeVisible();
  const [image] = await imageNodes(page);
  expect(image).toMatchObject({ alt: 'image.png', widthPercent: 100 });
  expect(await added(page)).toEqual([
    { originalName: 'image.png', mediaType: 'image/png', byteLength: 70, id: image!.attachmentId },
  ]);
  expect(JSON.stringify((await lastEdit(page))!.content)).not.toContain('ignored');
  await expect(page.locator('.image-attachment img')).toHaveAttribute('src', /^blob:/);
});

test('pasted HTML keeps its text and loses its remote images', async ({ page }) => {
  await paste(
    page,
    [],
    '<p>Hello <img src="https://tracker.invalid/p.gif"><b>web</b></p><ul><li>item</li></ul><img src="https://x.invalid/big.jpg">',
  );
  const doc = (await lastEdit(page))!.content;
  expect(JSON.stringify(doc)).not.toContain('invalid');
  expect(await blockTypes(page)).toEqual(['paragraph', 'paragraph', 'bulletList']);
  expect(doc.content![1]!.content).toEqual([
    { type: 'text', text: 'secondHello ' },
    { type: 'text', text: 'web', marks: [{ type: 'bold' }] },
  ]);
  expect(await added(page)).toEqual([]);
});

test('three dropped images go in at the drop point, in order', async ({ page }) => {
  const firstLine = (await body(page).locator('p').first().boundingBox())!;
  await drop(
    page,
    [
      { name: 'a.png', type: 'image/png' },
      { name: 'B.JPG', type: '' },
      { name: 'c.gif', type: 'image/gif' },
    ],
    { x: firstLine.x + firstLine.width - 1, y: firstLine.y + firstLine.height / 2 },
  );
  await expect(page.locator('.image-attachment img')).toHaveCount(3);
  expect(await blockTypes(page)).toEqual(['paragraph', 'image', 'image', 'image', 'paragraph']);
  expect((await imageNodes(page)).map((i) => i.alt)).toEqual(['a.png', 'B.JPG', 'c.gif']);
  expect((await added(page)).map((a) => [a.originalName, a.mediaType])).toEqual([
    ['a.png', 'image/png'],
    ['B.JPG', 'image/jpeg'],
    ['c.gif', 'image/gif'],
  ]);
});

test('the key typed after a dropped or pasted image goes behind it, and the image stays', async ({
  page,
}) => {
  const box = (await body(page).boundingBox())!;
  // Below the last line: the image closes the note.
  await drop(page, [{ name: 'a.png', type: 'image/png' }], {
    x: box.x + 20,
    y: box.y + box.height - 2,
  });
  await expect(page.locator('.image-attachment img')).toHaveCount(1);
  await page.keyboard.type('Next');
  await expect
    .poll(() => blockTypes(page))
    .toEqual(['paragraph', 'paragraph', 'image', 'paragraph']);
  await paste(page, [{ name: 'b.png', type: 'image/png' }]);
  await expect(page.locator('.image-attachment img')).toHaveCount(2);
  await page.keyboard.type('Last');
  await expect
    .poll(() => blockTypes(page))
    .toEqual(['paragraph', 'paragraph', 'image', 'paragraph', 'image', 'paragraph']);
  expect((await imageNodes(page)).map((i) => i.alt)).toEqual(['a.png', 'b.png']);
  await expect(body(page).locator('p').nth(2)).toHaveText('Next');
  await expect(body(page).locator('p').nth(3)).toHaveText('Last');
});

test('a drop of an oversized image with a small one: one alert, one image', async ({ page }) => {
  const dialogs = answerDialogs(page);
  const box = (await body(page).boundingBox())!;
  await drop(
    page,
    [
      { name: 'big.png', type: 'image/png', size: 12 * MiB },
      { name: 'small.png', type: 'image/png' },
      { name: 'notes.txt', type: 'text/plain' },
    ],
    { x: box.x + 20, y: box.y + 5 },
  );
  await expect(page.locator('.image-attachment img')).toHaveCount(1);
  expect(dialogs.map((d) => [d.type, d.message])).toEqual([
    ['alert', 'Attachment "big.png" is larger than the 10 MiB limit'],
  ]);
  expect((await imageNodes(page)).map((i) => i.alt)).toEqual(['small.png']);
  expect((await added(page)).map((a) => a.originalName)).toEqual(['small.png']);
});

test('an image that cannot be stored is left out and the next goes in', async ({ page }) => {
  await page.evaluate(() => (window.editorTest.failNextAdd = true));
  const box = (await body(page).boundingBox())!;
  await drop(
    page,
    [
      { name: 'a.png', type: 'image/png' },
      { name: 'b.png', type: 'image/png' },
    ],
    { x: box.x + 20, y: box.y + 5 },
  );
  await expect(page.locator('.image-attachment img')).toHaveCount(1);
  await expect(page.locator('.banner')).toHaveText('Could not store the image');
  expect((await imageNodes(page)).map((i) => i.alt)).toEqual(['b.png']);
});

test('the image menu sets the size and deletes the image; undo brings it back', async ({
  page,
}) => {
  await paste(page, [{ name: 'shot.png', type: 'image/png' }]);
  const view = page.locator('.image-attachment');
  await expect(view.locator('img')).toBeVisible();
  // The insertion leaves the caret behind the image: a click selects it.
  await view.locator('img').click();
  await expect(view).toHaveClass(/is-selected/);
  const menu = view.getByRole('toolbar', { name: 'Image' });
  await expect(menu.locator('.image-menu-btn.active')).toHaveText('Large');
  await menu.getByRole('button', { name: 'Medium' }).click();
  expect((await imageNodes(page))[0]!.widthPercent).toBe(75);
  await expect(view.locator('img')).toHaveAttribute('style', 'width: 75%;');
  await expect(menu.locator('.image-menu-btn.active')).toHaveText('Medium');
  await menu.getByRole('button', { name: 'Small' }).click();
  expect((await imageNodes(page))[0]!.widthPercent).toBe(50);

  // The history starts a new undo step after 500 ms without edits: the
  // delete must not share one with the paste.
  await page.waitForTimeout(600);
  await menu.getByRole('button', { name: 'Delete image' }).click();
  await expect(view).toHaveCount(0);
  expect(await imageNodes(page)).toEqual([]);
  await expect.poll(() => page.evaluate(() => window.editorTest.revoked.length)).toBe(1);

  await page.keyboard.press('Control+z');
  await expect(page.locator('.image-attachment img')).toBeVisible();
  expect(await imageNodes(page)).toHaveLength(1);
  // The attachment stays in the library: nothing was stored twice.
  expect(await added(page)).toHaveLength(1);
});

test('an image copied and pasted keeps its attachment; no attachment is made', async ({ page }) => {
  await paste(page, [{ name: 'shot.png', type: 'image/png' }]);
  await expect(page.locator('.image-attachment img')).toBeVisible();
  const [original] = await imageNodes(page);
  await page.locator('.image-attachment').click();
  await expect(page.locator('.image-attachment')).toHaveClass(/is-selected/);
  const html = await page.evaluate(() => {
    const transfer = new DataTransfer();
    const event = new ClipboardEvent('copy', {
      clipboardData: transfer,
      bubbles: true,
      cancelable: true,
    });
    document.querySelector('.tiptap')!.dispatchEvent(event);
    return transfer.getData('text/html');
  });
  expect(html).toContain(`data-attachment-id="${original!.attachmentId}"`);
  await body(page).locator('p').first().click();
  await paste(page, [], html);
  await expect(page.locator('.image-attachment img')).toHaveCount(2);
  expect(await imageNodes(page)).toEqual([original, original]);
  expect(await added(page)).toHaveLength(1);
});

test('the picker inserts the chosen image at the selection', async ({ page }) => {
  const chooser = page.waitForEvent('filechooser');
  await tool(page, 'Insert image').click();
  await (
    await chooser
  ).setFiles({
    name: 'picked.webp',
    mimeType: 'image/webp',
    buffer: Buffer.from('RIFF0000WEBP', 'latin1'),
  });
  await expect(page.locator('.image-attachment')).toHaveCount(1);
  expect((await imageNodes(page)).map((i) => i.alt)).toEqual(['picked.webp']);
  expect(await added(page)).toMatchObject([
    { originalName: 'picked.webp', mediaType: 'image/webp' },
  ]);
});

test('an image whose attachment is missing shows as unavailable and can be deleted', async ({
  page,
}) => {
  await paste(page, [], '<img data-attachment-id="gone-1" alt="old.png" data-width-percent="60">');
  const view = page.locator('.image-attachment');
  const missing = view.locator('.image-missing');
  await expect(missing).toHaveText('[image unavailable]');
  await expect(missing).toHaveAttribute('title', 'Missing attachment gone-1');
  await expect(page.locator('.image-attachment-menu')).toHaveCount(0);
  expect(await imageNodes(page)).toEqual([
    { attachmentId: 'gone-1', alt: 'old.png', widthPercent: 60 },
  ]);
  await missing.click();
  await expect(view).toHaveClass(/is-selected/);
  await page.keyboard.press('Backspace');
  await expect(view).toHaveCount(0);
  expect(await imageNodes(page)).toEqual([]);
});
