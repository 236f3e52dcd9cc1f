import { describe, expect, it } from 'vitest';
import { clampPaneWidth, computeAppGridColumns, nextPaneWidth } from './appLayout';
import {
  legacyImportMessage,
  libraryExportFileName,
  noteClipboardText,
  noteHtmlFileName,
} from './fileNames';
import { shouldExpandSidebarBeforeSearch } from '../features/sidebar/sidebarSearchFocus';
import { syncIndicator } from '../features/sidebar/syncStatus';

describe('computeAppGridColumns', () => {
  it.each([
    [
      false,
      false,
      'min(220px, 28vw) var(--resizer-width) min(330px, 36vw) var(--resizer-width) minmax(0, 1fr)',
    ],
    [true, false, 'min(52px, 10vw) 0px min(330px, 36vw) var(--resizer-width) minmax(0, 1fr)'],
    [false, true, 'min(220px, 28vw) var(--resizer-width) 0px 0px minmax(0, 1fr)'],
    [true, true, 'min(52px, 10vw) 0px 0px 0px minmax(0, 1fr)'],
  ])('sidebar collapsed %s, list collapsed %s', (sidebarCollapsed, noteListCollapsed, expected) => {
    expect(
      computeAppGridColumns({
        sidebarCollapsed,
        noteListCollapsed,
        sidebarWidth: 220,
        listWidth: 330,
      }),
    ).toBe(expected);
  });

  it('writes widths as passed, unclamped, with a given separator width', () => {
    expect(
      computeAppGridColumns({
        sidebarCollapsed: false,
        noteListCollapsed: false,
        sidebarWidth: 999,
        listWidth: 12.5,
        resizerWidth: '6px',
      }),
    ).toBe('min(999px, 28vw) 6px min(12.5px, 36vw) 6px minmax(0, 1fr)');
  });
});

describe('pane widths', () => {
  it.each([
    [200.5, 201],
    [200.4, 200],
    [100, 160],
    [400, 320],
  ])('clampPaneWidth(%s) in [160, 320] is %s', (width, expected) => {
    expect(clampPaneWidth(width, 160, 320)).toBe(expected);
  });

  it.each([
    ['ArrowLeft', 220, 204],
    ['ArrowRight', 220, 236],
    ['ArrowRight', 320, 320],
    ['ArrowLeft', 165, 160],
    ['Home', 220, 160],
    ['End', 220, 320],
    ['ArrowUp', 999, 999],
    ['ArrowDown', 220, 220],
  ])('%s from %s gives %s', (key, current, expected) => {
    expect(nextPaneWidth(current, key, 160, 320)).toBe(expected);
  });
});

describe('file names and texts', () => {
  it('names the export after the UTC date', () => {
    expect(libraryExportFileName(new Date(Date.UTC(2026, 2, 5, 12)))).toBe(
      'vexalune-export-2026-03-05.json',
    );
    // Just after midnight east of Greenwich it is still the previous day in UTC.
    expect(libraryExportFileName(new Date('2026-03-06T00:30:00+02:00'))).toBe(
      'vexalune-export-2026-03-05.json',
    );
  });

  it.each([
    ['Trip: Rome / 2024', 'Trip_Rome_2024.html'],
    ['', 'note.html'],
    ['Привет', '_.html'],
    ['   ', '_.html'],
    ['a_b-c', 'a_b-c.html'],
  ])('HTML file name of %j is %s', (title, expected) => {
    expect(noteHtmlFileName(title)).toBe(expected);
  });

  it.each([
    ['', 'body', 'Untitled\n\nbody'],
    ['  Title ', 'text\n', 'Title\n\ntext'],
    ['', '', 'Untitled'],
  ])('clipboard text of %j and %j', (title, body, expected) => {
    expect(noteClipboardText(title, body)).toBe(expected);
  });

  it('lists at most six converter warnings after a legacy import', () => {
    expect(legacyImportMessage(3, [])).toBe('Imported 3 legacy notes.');
    const warnings = ['a', 'b', 'c', 'd', 'e', 'f', 'g'];
    expect(legacyImportMessage(2, warnings)).toBe(
      'Imported 2 legacy notes.\n\n7 warning(s):\n- a\n- b\n- c\n- d\n- e\n- f',
    );
  });
});

describe('syncIndicator', () => {
  it.each([
    [null, null],
    [{ state: 'off', detail: '' }, null],
    [{ state: '', detail: '' }, null],
    [{ state: 'paused', detail: '' }, null],
    [
      { state: 'syncing', detail: 'x' },
      { kind: 'syncing', label: 'Syncing\u2026', detail: '' },
    ],
    [
      { state: 'ok', detail: '' },
      { kind: 'ok', label: 'Synced', detail: '' },
    ],
    [
      { state: 'error', detail: '  no account \n' },
      { kind: 'error', label: 'Sync error', detail: 'no account' },
    ],
    [
      { state: 'error', detail: '' },
      { kind: 'error', label: 'Sync error', detail: '' },
    ],
  ])('%j', (status, expected) => {
    expect(syncIndicator(status)).toEqual(expected);
  });

  it('Find opens only a collapsed sidebar first', () => {
    expect(shouldExpandSidebarBeforeSearch(true)).toBe(true);
    expect(shouldExpandSidebarBeforeSearch(false)).toBe(false);
  });
});
