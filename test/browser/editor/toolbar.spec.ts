import { expect, test } from '../fixtures';
import { blockTypes, body, formatCommand, lastEdit, openEditor, tool } from './editorPage';

test.beforeEach(async ({ page }) => {
  await openEditor(page);
  await body(page).click();
  await page.keyboard.type('word');
  await page.keyboard.press('Control+a');
});

const blockButtons: Array<[string, string, string]> = [
  ['Heading', 'format_heading', 'heading'],
  ['Bulleted list', 'format_bullet_list', 'bulletList'],
  ['Numbered list', 'format_ordered_list', 'orderedList'],
  ['Checklist', 'format_task_list', 'taskList'],
  ['Quote', 'format_blockquote', 'blockquote'],
];

test('each block button and its Format command toggle the block and show as active', async ({
  page,
}) => {
  for (const [label, command, type] of blockButtons) {
    await tool(page, label).click();
    expect(await blockTypes(page), label).toEqual([type]);
    await expect(tool(page, label)).toHaveClass(/\bactive\b/);
    await tool(page, label).click();
    expect(await blockTypes(page), label).toEqual(['paragraph']);
    await expect(tool(page, label)).not.toHaveClass(/\bactive\b/);
    await formatCommand(page, command);
    expect(await blockTypes(page), command).toEqual([type]);
    await formatCommand(page, command);
  }
  await tool(page, 'Heading').click();
  expect((await lastEdit(page))!.content.content![0]!.attrs).toEqual({ level: 2 });
});

test('Bold and Italic by button and Format command, then undo and redo', async ({ page }) => {
  const marks = async () =>
    ((await lastEdit(page))!.content.content![0]!.content![0]!.marks ?? []).map((m) => m.type);
  await tool(page, 'Bold').click();
  await expect(tool(page, 'Bold')).toHaveClass(/\bactive\b/);
  await formatCommand(page, 'format_italic');
  expect(await marks()).toEqual(['bold', 'italic']);
  await formatCommand(page, 'format_bold');
  await tool(page, 'Italic').click();
  expect(await marks()).toEqual([]);
  await tool(page, 'Undo').click();
  expect(await marks()).toEqual(['italic']);
  await tool(page, 'Undo').click();
  expect(await marks()).toEqual(['bold', 'italic']);
  await tool(page, 'Redo').click();
  expect(await marks()).toEqual(['italic']);
});

test('the table tools show only inside a table and edit its rows and columns', async ({ page }) => {
  const shape = async () =>
    ((await lastEdit(page))!.content.content ?? [])
      .filter((n) => n.type === 'table')
      .map((t) => t.content!.map((r) => r.content!.map((c) => c.type[5]).join('')));
  await page.keyboard.press('End');
  await expect(page.locator('.table-toolbar')).toHaveCount(0);
  await tool(page, 'Insert table').click();
  expect(await shape()).toEqual([['HHH', 'CCC', 'CCC']]);
  const tools = page.locator('[data-toolbar-slot="table-tools"] .table-toolbar');
  await expect(tools).toHaveAttribute('role', 'toolbar');
  await expect(tools.getByRole('button')).toHaveText([
    'Add row',
    'Remove row',
    'Add column',
    'Remove column',
    'Delete table',
  ]);
  await tools.getByRole('button', { name: 'Add row' }).click();
  expect(await shape()).toEqual([['HHH', 'CCC', 'CCC', 'CCC']]);
  await tools.getByRole('button', { name: 'Add column' }).click();
  expect(await shape()).toEqual([['HHHH', 'CCCC', 'CCCC', 'CCCC']]);
  await tools.getByRole('button', { name: 'Remove column' }).click();
  expect(await shape()).toEqual([['HHH', 'CCC', 'CCC', 'CCC']]);
  // The caret is in the header row: removing its row leaves the body rows.
  await tools.getByRole('button', { name: 'Remove row' }).click();
  expect(await shape()).toEqual([['CCC', 'CCC', 'CCC']]);
  await formatCommand(page, 'format_table_add_row');
  await formatCommand(page, 'format_table_add_column');
  expect(await shape()).toEqual([['CCCC', 'CCCC', 'CCCC', 'CCCC']]);
  await formatCommand(page, 'format_table_delete_row');
  await formatCommand(page, 'format_table_delete_column');
  expect(await shape()).toEqual([['CCC', 'CCC', 'CCC']]);

  // Leaving the table removes its tools; table commands outside it change nothing.
  await body(page).locator('p').first().click();
  await expect(page.locator('.table-toolbar')).toHaveCount(0);
  const before = await page.evaluate(() => window.editorTest.edits.length);
  await formatCommand(page, 'format_table_delete');
  await formatCommand(page, 'format_table_add_row');
  expect(await page.evaluate(() => window.editorTest.edits.length)).toBe(before);

  await formatCommand(page, 'format_insert_table');
  expect(await shape()).toEqual([
    ['HHH', 'CCC', 'CCC'],
    ['CCC', 'CCC', 'CCC'],
  ]);
  await page.locator('.table-toolbar').getByRole('button', { name: 'Delete table' }).click();
  await formatCommand(page, 'format_table_delete');
  expect(await shape()).toEqual([]);
});

test('the save status, its Retry and Reload, and the note actions button', async ({ page }) => {
  const status = page.locator('.toolbar-end .status');
  await expect(status).toHaveText('');
  for (const [state, label] of [
    ['editing', 'Editing…'],
    ['saving', 'Saving…'],
    ['saved', 'Saved'],
  ] as const) {
    await page.evaluate((s) => window.editorTest.setSaveStatus(s), state);
    await expect(status).toHaveText(label);
    await expect(status).toHaveClass(`status ${state}`);
  }
  await page.evaluate(() => window.editorTest.setSaveStatus('failed', 'Disk full'));
  await expect(status).toHaveAttribute('title', 'Disk full');
  await expect(status.locator('button.retry')).toHaveText(['Retry', 'Reload']);
  await expect(status).toContainText('Save failed');

  const actions = page.getByRole('button', { name: 'Note actions' });
  await actions.click();
  const box = (await actions.boundingBox())!;
  const [opened] = await page.evaluate(() => window.editorTest.menuOpens);
  expect(opened!.x).toBeCloseTo(box.x + box.width, 0);
  expect(opened!.y).toBeCloseTo(box.y + box.height, 0);
});

test('narrowing the pane moves slots into "More formatting" from the right end', async ({
  page,
}) => {
  const visibleSlots = () =>
    page
      .locator('.toolbar-tools > *')
      .evaluateAll((nodes) => nodes.map((n) => n.getAttribute('data-toolbar-slot') ?? n.className));
  const more = page.getByRole('button', { name: 'More formatting' });
  await expect(more).toHaveCount(0);
  expect(await visibleSlots()).toContain('table');

  await tool(page, 'Bold').click();
  await page.evaluate(() => window.editorTest.setWidth(330));
  await expect(more).toBeVisible();
  const slots = await visibleSlots();
  expect(slots.at(-1)).toBe('tool toolbar-format-overflow');
  expect(slots.at(-2)).not.toBe('divider');
  await more.click();
  const menu = page.getByRole('menu');
  const moreBox = (await more.boundingBox())!;
  const menuBox = (await menu.boundingBox())!;
  expect(menuBox.x).toBeCloseTo(moreBox.x, 0);
  expect(menuBox.y).toBeCloseTo(moreBox.y + moreBox.height + 4, 0);
  const hidden = await menu.getByRole('menuitem').allTextContents();
  expect(hidden.at(-1)).toBe('Insert table');
  expect(hidden).not.toContain('Undo');
  await page.keyboard.press('Escape');
  await expect(menu).toHaveCount(0);

  // Not even one slot fits: the menu holds every action, the active one ticked.
  await page.evaluate(() => window.editorTest.setWidth(100));
  await expect(page.locator('.toolbar-tools > *')).toHaveCount(1);
  await more.click();
  await expect(page.getByRole('menuitem')).toHaveText([
    'Undo',
    'Redo',
    'Heading',
    'Bold ✓',
    'Italic',
    'Bulleted list',
    'Numbered list',
    'Checklist',
    'Quote',
    'Link',
    'Insert image',
    'Insert table',
  ]);
  await page.getByRole('menuitem', { name: 'Heading' }).click();
  await expect(page.getByRole('menu')).toHaveCount(0);
  expect(await blockTypes(page)).toEqual(['heading']);

  // Inside a table, its commands stand in for the table tools.
  await more.click();
  await page.getByRole('menuitem', { name: 'Insert table' }).click();
  await more.click();
  await expect(page.getByRole('menuitem').filter({ hasText: /row|column|table/ })).toHaveText([
    'Insert table',
    'Add row',
    'Remove row',
    'Add column',
    'Remove column',
    'Delete table',
  ]);
  await page.mouse.click(5, 700);
  await expect(page.getByRole('menu')).toHaveCount(0);

  await page.evaluate(() => window.editorTest.setWidth(null));
  await expect(more).toHaveCount(0);
});
