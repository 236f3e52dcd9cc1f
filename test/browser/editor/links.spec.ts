import { expect, test } from '../fixtures';
import { answerDialogs, body, lastEdit, openEditor, tool } from './editorPage';

test.beforeEach(async ({ page }) => {
  await page.addInitScript(() => {
    const opened: unknown[] = [];
    (window as unknown as { opened: unknown[] }).opened = opened;
    window.open = (...args: unknown[]) => {
      opened.push(args);
      return null;
    };
  });
  await openEditor(page);
  await body(page).click();
  await page.keyboard.type('see the docs here');
});

const linkMarks = async (page: import('@playwright/test').Page) =>
  ((await lastEdit(page))!.content.content![0]!.content ?? [])
    .filter((t) => t.marks?.some((m) => m.type === 'link'))
    .map((t) => [t.text, t.marks!.find((m) => m.type === 'link')!.attrs]);

test('a link is set, edited and removed through the prompt; unsafe targets are refused', async ({
  page,
}) => {
  const dialogs = answerDialogs(page, [
    'https://example.com/docs',
    'https://example.com/v2',
    'ftp://example.com',
    null,
    '',
  ]);
  await page.keyboard.press('Shift+ArrowLeft');
  await page.keyboard.press('Shift+ArrowLeft');
  await page.keyboard.press('Shift+ArrowLeft');
  await page.keyboard.press('Shift+ArrowLeft');
  await tool(page, 'Link').click();
  const attrs = {
    href: 'https://example.com/docs',
    target: '_blank',
    rel: 'noopener noreferrer nofollow',
    class: null,
  };
  expect(await linkMarks(page)).toEqual([['here', attrs]]);
  expect(dialogs[0]).toEqual({
    type: 'prompt',
    message: 'Link URL (http, https, mailto)',
    defaultValue: 'https://',
  });

  // With the caret inside the link the whole link is edited.
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await tool(page, 'Link').click();
  expect(dialogs[1]!.defaultValue).toBe('https://example.com/docs');
  expect(await linkMarks(page)).toEqual([['here', { ...attrs, href: 'https://example.com/v2' }]]);

  const edits = await page.evaluate(() => window.editorTest.edits.length);
  await tool(page, 'Link').click();
  expect(dialogs[2]).toMatchObject({ type: 'prompt' });
  await expect
    .poll(() => dialogs[3]?.message)
    .toBe('Only http, https, and mailto links are allowed.');
  await tool(page, 'Link').click();
  expect(await page.evaluate(() => window.editorTest.edits.length)).toBe(edits);

  await tool(page, 'Link').click();
  expect(await linkMarks(page)).toEqual([]);
  expect((await lastEdit(page))!.content.content![0]!.content).toEqual([
    { type: 'text', text: 'see the docs here' },
  ]);
});

test('a click on a safe link opens it outside; other schemes do nothing', async ({ page }) => {
  await openEditor(page, '?fixture=links');
  const opened = () => page.evaluate(() => (window as unknown as { opened: unknown[] }).opened);
  await body(page).getByText('phone').click();
  await body(page).getByText('file').click();
  await body(page).getByText('safe').click();
  expect(await opened()).toEqual([['https://example.com/a', '_blank', 'noopener,noreferrer']]);
  expect(page.url()).toContain('/pages/editor.html');
});

test('typing a URL makes it a link; a javascript: text does not', async ({ page }) => {
  await page.keyboard.press('Control+a');
  await page.keyboard.type('go https://example.org now javascript:alert(1) x');
  expect(await linkMarks(page)).toEqual([
    [
      'https://example.org',
      {
        href: 'https://example.org',
        target: '_blank',
        rel: 'noopener noreferrer nofollow',
        class: null,
      },
    ],
  ]);
});
