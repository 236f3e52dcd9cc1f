// Images, tables and links in a note, as a user puts them in and changes them.
import { createHash } from 'node:crypto';
import type { Dialog, Page } from '@playwright/test';
import {
  expect,
  openLibrary,
  openWithNewNote,
  PNG_BASE64,
  pngFile,
  test,
  writeNote,
} from './journey';
import * as screen from '../browser/screen';
import { noteByTitle, nodes, readStore, storeWhere, textOf } from './store';

/** Answers the page's prompts and alerts in order, and records them. */
function answerDialogs(page: Page, answers: (string | null)[]) {
  const seen: { type: string; message: string; defaultValue: string }[] = [];
  page.on('dialog', async (dialog: Dialog) => {
    seen.push({
      type: dialog.type(),
      message: dialog.message(),
      defaultValue: dialog.defaultValue(),
    });
    const answer = dialog.type() === 'alert' ? '' : answers.shift();
    if (answer === null || answer === undefined) await dialog.dismiss();
    else await dialog.accept(answer);
  });
  return seen;
}

/** Drops image files onto the end of the note body, as a file manager would. */
async function dropImages(page: Page, names: string[]) {
  await page.evaluate(
    ({ b64, names }) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      for (const name of names) transfer.items.add(new File([bytes], name, { type: '' }));
      const paragraphs = document.querySelectorAll('.pane.editor .tiptap > p');
      const target = paragraphs[paragraphs.length - 1] as HTMLElement;
      const box = target.getBoundingClientRect();
      const init = {
        bubbles: true,
        cancelable: true,
        dataTransfer: transfer,
        clientX: box.right - 2,
        clientY: box.top + box.height / 2,
      };
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, init));
      }
    },
    { b64: PNG_BASE64, names },
  );
}

test('images: picked, resized, dropped, kept across a reload and deleted from the note', async ({
  page,
}) => {
  await openWithNewNote(page, 'Holiday photos', 'Our trip');
  await page.keyboard.press('Enter');
  const chooser = page.waitForEvent('filechooser');
  await screen.tool(page, 'Insert image').click();
  await (await chooser).setFiles(pngFile('beach.png'));

  const images = screen.body(page).locator('.image-attachment img');
  await expect(images).toHaveCount(1);
  await expect(images.first()).toHaveAttribute('alt', 'beach.png');
  // The picture really shows: the browser decoded the stored bytes.
  await expect
    .poll(() => images.first().evaluate((img: HTMLImageElement) => img.naturalWidth))
    .toBe(2);

  let store = await storeWhere(page, (s) => s.attachments.length === 1);
  const [attachment] = store.attachments;
  const bytes = Buffer.from(PNG_BASE64, 'base64');
  expect(attachment).toMatchObject({
    originalName: 'beach.png',
    mediaType: 'image/png',
    byteLength: bytes.length,
    checksum: createHash('sha256').update(bytes).digest('hex'),
  });
  expect(store.bytes[attachment!.id]).toBe(PNG_BASE64);
  const note = () => noteByTitle(store, 'Holiday photos');
  expect(store.noteAttachments).toEqual([{ noteId: note().id, attachmentId: attachment!.id }]);
  store = await storeWhere(page, (s) =>
    nodes(noteByTitle(s, 'Holiday photos').content).some((n) => n.type === 'image'),
  );
  expect(nodes(note().content).find((n) => n.type === 'image')?.attrs).toEqual({
    attachmentId: attachment!.id,
    alt: 'beach.png',
    widthPercent: 100,
  });

  // The image's own toolbar sets its size.
  await images.first().hover();
  const menu = screen.body(page).locator('.image-attachment-menu');
  await expect(menu.locator('.image-menu-btn.active')).toHaveText('Large');
  await menu.getByRole('button', { name: 'Medium' }).click();
  await expect(images.first()).toHaveAttribute('style', /width: 75%/);
  store = await storeWhere(page, (s) =>
    nodes(noteByTitle(s, 'Holiday photos').content).some(
      (n) => n.type === 'image' && n.attrs?.widthPercent === 75,
    ),
  );

  // Two files dropped at the end of the text go in after it, in order; a
  // file without a declared type is known by its name.
  await screen.body(page).locator('p').first().click();
  await dropImages(page, ['sunset.PNG', 'harbour.png']);
  await expect(images).toHaveCount(3);
  expect(await images.evaluateAll((all) => all.map((i) => i.getAttribute('alt')))).toEqual([
    'sunset.PNG',
    'harbour.png',
    'beach.png',
  ]);
  store = await storeWhere(
    page,
    (s) =>
      s.noteAttachments.length === 3 &&
      nodes(noteByTitle(s, 'Holiday photos').content).filter((n) => n.type === 'image').length ===
        3,
  );
  expect(store.attachments.map((a) => a.originalName).sort()).toEqual([
    'beach.png',
    'harbour.png',
    'sunset.PNG',
  ]);
  expect(store.attachments.every((a) => a.mediaType === 'image/png')).toBe(true);
  expect(Object.values(store.bytes)).toEqual([PNG_BASE64, PNG_BASE64, PNG_BASE64]);

  // After a reload the note shows its three images from the store.
  await page.reload();
  await expect(images).toHaveCount(3);
  await expect
    .poll(() => images.evaluateAll((all) => all.map((i) => (i as HTMLImageElement).naturalWidth)))
    .toEqual([2, 2, 2]);
  await expect(images.nth(2)).toHaveAttribute('style', /width: 75%/);

  // Deleting an image takes it out of the note; the attachment stays.
  await images.first().hover();
  await screen
    .body(page)
    .locator('.image-attachment')
    .first()
    .getByRole('button', { name: 'Delete image' })
    .click();
  await expect(images).toHaveCount(2);
  store = await storeWhere(
    page,
    (s) =>
      nodes(noteByTitle(s, 'Holiday photos').content).filter((n) => n.type === 'image').length ===
      2,
  );
  expect(store.attachments).toHaveLength(3);
});

test('tables: inserted, filled, grown and trimmed, then deleted', async ({ page }) => {
  // Wide enough for the table's own buttons in the toolbar row.
  await page.setViewportSize({ width: 1700, height: 900 });
  await openWithNewNote(page, 'Trip budget', 'Costs so far');
  await page.keyboard.press('Enter');
  await screen.tool(page, 'Insert table').click();
  const table = screen.body(page).locator('table');
  await expect(table.locator('tr')).toHaveCount(3);
  await expect(table.locator('tr').first().locator('th')).toHaveCount(3);
  const tableTools = page.getByRole('toolbar', { name: 'Table' });
  await expect(tableTools.locator('button.table-tool')).toHaveText([
    'Add row',
    'Remove row',
    'Add column',
    'Remove column',
    'Delete table',
  ]);
  for (const cell of ['Item', 'Cost', 'Paid', 'Hotel', '200', 'yes']) {
    await page.keyboard.type(cell);
    await page.keyboard.press('Tab');
  }
  await page.keyboard.type('Train');
  await tableTools.getByRole('button', { name: 'Add row' }).click();
  await expect(table.locator('tr')).toHaveCount(4);
  await tableTools.getByRole('button', { name: 'Add column' }).click();
  await expect(table.locator('tr').first().locator('th, td')).toHaveCount(4);
  // The new column comes after the caret's; the user goes into it to remove it.
  await expect(table.locator('tr').nth(1).locator('td')).toHaveText(['Hotel', '', '200', 'yes']);
  await table.locator('tr').nth(1).locator('td').nth(1).click();
  await tableTools.getByRole('button', { name: 'Remove column' }).click();
  await expect(table.locator('tr').first().locator('th, td')).toHaveCount(3);
  await expect(table.locator('tr').nth(1).locator('td')).toHaveText(['Hotel', '200', 'yes']);

  // Four rows of three cells: the save of the added column is not yet the
  // last one when its removal is still on its way.
  let store = await storeWhere(page, (s) =>
    nodes(noteByTitle(s, 'Trip budget').content).some(
      (n) =>
        n.type === 'table' &&
        n.content?.length === 4 &&
        n.content.every((row) => row.content?.length === 3),
    ),
  );
  const stored = nodes(noteByTitle(store, 'Trip budget').content).find((n) => n.type === 'table');
  const rows = stored?.content ?? [];
  expect(rows.map((r) => r.type)).toEqual(['tableRow', 'tableRow', 'tableRow', 'tableRow']);
  expect(rows[0]?.content?.map((c) => c.type)).toEqual([
    'tableHeader',
    'tableHeader',
    'tableHeader',
  ]);
  expect(rows[0]?.content?.map(textOf)).toEqual(['Item', 'Cost', 'Paid']);
  expect(rows[1]?.content?.map(textOf)).toEqual(['Hotel', '200', 'yes']);
  expect(rows[2]?.content?.map(textOf)).toEqual(['Train', '', '']);

  // Outside the table its tools go away.
  await screen.body(page).locator('p', { hasText: 'Costs so far' }).click();
  await expect(tableTools).toHaveCount(0);
  await table.locator('td', { hasText: 'Hotel' }).click();
  await expect(tableTools).toBeVisible();
  // In a narrower window the table's commands wait in "More formatting".
  await page.setViewportSize({ width: 1100, height: 800 });
  await expect(tableTools).toHaveCount(0);
  await page.locator('button[title="More formatting"]').click();
  const overflow = page.locator('.context-menu button');
  await expect(
    overflow.filter({ hasText: /^(Add|Remove) (row|column)$|^Delete table$/ }),
  ).toHaveText(['Add row', 'Remove row', 'Add column', 'Remove column', 'Delete table']);
  await expect(overflow.filter({ hasText: 'Table tools' })).toHaveCount(0);
  await overflow.filter({ hasText: 'Delete table' }).click();
  await expect(table).toHaveCount(0);
  store = await storeWhere(
    page,
    (s) => !nodes(noteByTitle(s, 'Trip budget').content).some((n) => n.type === 'table'),
  );
  expect(noteByTitle(store, 'Trip budget').plainText).toBe('Costs so far');
});

test('links: set through the prompt, refused when unsafe, opened outside, typed, and removed', async ({
  page,
  context,
}) => {
  await context.route('https://example.org/**', (route) =>
    route.fulfill({ contentType: 'text/html', body: '<p>outside</p>' }),
  );
  await openLibrary(page);
  const dialogs = answerDialogs(page, [
    'https://example.org/handbook',
    'ftp://files.example.org',
    '',
  ]);
  await writeNote(page, 'Reading list', 'Read the handbook today');
  // Select the word "handbook".
  await page.keyboard.press('End');
  for (let i = 0; i < ' today'.length; i += 1) await page.keyboard.press('ArrowLeft');
  for (let i = 0; i < 'handbook'.length; i += 1) await page.keyboard.press('Shift+ArrowLeft');
  await screen.tool(page, 'Link').click();
  const link = screen.body(page).locator('a');
  await expect(link).toHaveText('handbook');
  await expect(link).toHaveAttribute('href', 'https://example.org/handbook');
  expect(dialogs[0]).toEqual({
    type: 'prompt',
    message: 'Link URL (http, https, mailto)',
    defaultValue: 'https://',
  });
  const linked = (title: string) => (s: Awaited<ReturnType<typeof readStore>>) =>
    nodes(noteByTitle(s, title).content)
      .filter((n) => n.marks?.some((m) => m.type === 'link'))
      .map((n) => [n.text, n.marks?.find((m) => m.type === 'link')?.attrs?.href]);
  await expect
    .poll(async () => linked('Reading list')(await readStore(page)))
    .toEqual([['handbook', 'https://example.org/handbook']]);

  // An ftp address is refused with an alert and the link stays as it was;
  // the prompt offers the link's own address.
  await screen.tool(page, 'Link').click();
  await expect.poll(() => dialogs.length).toBe(3);
  expect(dialogs[1]).toMatchObject({
    type: 'prompt',
    defaultValue: 'https://example.org/handbook',
  });
  expect(dialogs[2]).toEqual({
    type: 'alert',
    message: 'Only http, https, and mailto links are allowed.',
    defaultValue: '',
  });
  await expect(link).toHaveAttribute('href', 'https://example.org/handbook');

  // A plain click opens the link outside; this page stays where it is.
  const opened = context.waitForEvent('page');
  const address = page.url();
  await link.click();
  const outside = await opened;
  await expect.poll(() => outside.url()).toBe('https://example.org/handbook');
  expect(page.url()).toBe(address);
  await outside.close();

  // An address typed in the text becomes a link by itself.
  await screen.body(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' see https://vexalune.example/docs ');
  await expect(screen.body(page).locator('a[href="https://vexalune.example/docs"]')).toHaveText(
    'https://vexalune.example/docs',
  );

  // An empty answer takes the whole link away, with the caret anywhere in it.
  await page.keyboard.press('Control+Home');
  for (let i = 0; i < 'Read the h'.length; i += 1) await page.keyboard.press('ArrowRight');
  await screen.tool(page, 'Link').click();
  await expect(screen.body(page).locator('a')).toHaveCount(1);
  await expect
    .poll(async () => linked('Reading list')(await readStore(page)))
    .toEqual([['https://vexalune.example/docs', 'https://vexalune.example/docs']]);
  expect(noteByTitle(await readStore(page), 'Reading list').plainText).toBe(
    'Read the handbook today see https://vexalune.example/docs',
  );
});
