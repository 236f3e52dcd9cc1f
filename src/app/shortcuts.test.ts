import { describe, expect, it } from 'vitest';
import { SHORTCUT_ROWS } from '../features/dialogs/shortcutRows';
import { windowShortcut, type ShortcutCommand } from './shortcuts';

/** A key press as the dialog writes it ("Ctrl+Shift+S", "F9"), outside the note body. */
function pressed(keys: string) {
  const parts = keys.split('+');
  const key = parts.at(-1)!;
  const mods = new Set(parts.slice(0, -1));
  return {
    key: key.length === 1 ? key.toLowerCase() : key,
    ctrlKey: mods.has('Ctrl'),
    shiftKey: mods.has('Shift'),
    altKey: mods.has('Alt'),
    metaKey: false,
    target: null,
  };
}

// What the window itself does with a key; every other key goes on to the menu bar.
const PAGE_KEYS: Record<string, ShortcutCommand> = {
  'Ctrl+K': 'palette',
  'Ctrl+F': 'find',
  'Ctrl+B': 'toggle-sidebar',
  F9: 'toggle-sidebar',
  'Ctrl+Shift+S': 'toggle-note-list',
  'Ctrl+Alt+N': 'new-folder',
};

describe('the shortcuts dialog and the window handlers', () => {
  const listed = SHORTCUT_ROWS.flatMap((row) => row.keys.split(' / '));

  it.each(listed)('%s does what the dialog says, in the window or through the menu', (keys) => {
    expect(windowShortcut(pressed(keys))).toBe(PAGE_KEYS[keys] ?? null);
  });

  it('lists every key the window handles', () => {
    expect(listed).toEqual(expect.arrayContaining(Object.keys(PAGE_KEYS)));
  });

  it('leaves Ctrl+S alone, so a habitual save changes nothing', () => {
    expect(windowShortcut(pressed('Ctrl+S'))).toBeNull();
    expect(listed).not.toContain('Ctrl+S');
  });
});

describe('window shortcuts', () => {
  const body = document.createElement('div');
  body.className = 'ProseMirror';
  const inner = document.createElement('p');
  body.appendChild(inner);
  const key = (
    k: string,
    mods: Partial<Record<'metaKey' | 'ctrlKey' | 'shiftKey' | 'altKey', boolean>>,
    target: EventTarget | null = null,
  ) => ({
    key: k,
    metaKey: false,
    ctrlKey: false,
    shiftKey: false,
    altKey: false,
    target,
    ...mods,
  });
  it.each([
    [key('k', { ctrlKey: true, shiftKey: true }), 'palette'],
    [key('K', { metaKey: true }), 'palette'],
    [key('f', { ctrlKey: true }), 'find'],
    [key('f', { ctrlKey: true }, inner), null],
    [key('b', { ctrlKey: true }), 'toggle-sidebar'],
    [key('b', { ctrlKey: true }, inner), null],
    [key('b', { ctrlKey: true, shiftKey: true }), null],
    [key('F9', {}), 'toggle-sidebar'],
    [key('F9', {}, inner), 'toggle-sidebar'],
    [key('F9', { ctrlKey: true }), null],
    [key('F9', { shiftKey: true }), null],
    [key('s', { ctrlKey: true }), null],
    [key('s', { ctrlKey: true, metaKey: true }), null],
    [key('s', { metaKey: true }), null],
    [key('S', { ctrlKey: true, shiftKey: true }), 'toggle-note-list'],
    [key('S', { ctrlKey: true, shiftKey: true }, inner), 'toggle-note-list'],
    [key('s', { metaKey: true, shiftKey: true }), null],
    [key('s', { ctrlKey: true, shiftKey: true, altKey: true }), null],
    [key('n', { ctrlKey: true, altKey: true }), 'new-folder'],
    [key('n', { metaKey: true, altKey: true }), null],
    [key('n', { ctrlKey: true, altKey: true, shiftKey: true }), null],
    [key('n', { ctrlKey: true }), null],
  ])('%j', (event, expected) => {
    expect(windowShortcut(event)).toBe(expected);
  });
});
