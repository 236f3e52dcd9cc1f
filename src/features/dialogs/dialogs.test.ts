import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Folder } from '../../storage';
import { contextMenuPosition } from './ContextMenu';
import {
  handleModalTabKey,
  modalFocusableElements,
  shouldTriggerModalEnterDefault,
} from './modalDialog';
import { activeMoveTarget, filterMoveTargets, moveTargetRows, stepMoveTarget } from './moveTargets';
import { SHORTCUT_ROWS } from './shortcutRows';

const folder = (id: string, name: string, parentId: string | null, siblingOrder = 0): Folder => ({
  id,
  name,
  parentId,
  siblingOrder,
  createdAt: 0,
  updatedAt: 0,
  protectedRole: null,
});
const tree = [
  folder('w', 'Work', null, 0),
  folder('p', 'Products', 'w', 0),
  folder('x', 'Extra', 'p', 0),
  folder('h', 'Home', null, 1),
];

afterEach(() => {
  document.body.innerHTML = '';
});

describe('modal rules', () => {
  const container = () => {
    document.body.innerHTML = `<button id="out">o</button><div id="d"><input type="hidden"><button id="a">a</button>
      <input id="t" type="text"><button id="off" disabled>x</button><span tabindex="-1">s</span><a href="#" id="z">z</a></div>`;
    return document.getElementById('d')!;
  };
  const tab = (shiftKey = false) => ({ key: 'Tab', shiftKey, preventDefault: vi.fn() });

  it('lists the enabled focusable elements in order', () => {
    expect(modalFocusableElements(container()).map((e) => e.id)).toEqual(['a', 't', 'z']);
  });

  it('wraps Tab and Shift+Tab and pulls the focus in from outside', () => {
    const d = container();
    const last = document.getElementById('z')!;
    const first = document.getElementById('a')!;
    const e1 = tab();
    expect(handleModalTabKey(d, e1, last)).toBe(true);
    expect(document.activeElement).toBe(first);
    expect(e1.preventDefault).toHaveBeenCalled();
    expect(handleModalTabKey(d, tab(true), first)).toBe(true);
    expect(document.activeElement).toBe(last);
    expect(handleModalTabKey(d, tab(), document.getElementById('out'))).toBe(true);
    expect(document.activeElement).toBe(first);
    expect(handleModalTabKey(d, tab(), document.getElementById('t'))).toBe(false);
    expect(
      handleModalTabKey(d, { key: 'Enter', shiftKey: false, preventDefault: vi.fn() }, first),
    ).toBe(false);
  });

  it('with nothing focusable Tab stays put', () => {
    document.body.innerHTML = '<div id="e"><p>text</p></div>';
    const e = tab();
    expect(handleModalTabKey(document.getElementById('e')!, e, null)).toBe(true);
    expect(e.preventDefault).toHaveBeenCalled();
  });

  it('Enter runs the default action except in text fields, destructive and cancel controls', () => {
    document.body.innerHTML = `<button id="b"></button><input id="r" type="radio"><input id="s" type="search">
      <textarea id="ta"></textarea><button id="del" data-destructive="true"></button>
      <button id="cancel" data-modal-cancel="true"></button><input id="u" type="url">`;
    const on = (id: string) => shouldTriggerModalEnterDefault(document.getElementById(id));
    expect(on('b')).toBe(true);
    expect(on('r')).toBe(true);
    expect(on('s')).toBe(false);
    expect(on('ta')).toBe(false);
    expect(on('u')).toBe(false);
    expect(on('del')).toBe(false);
    expect(on('cancel')).toBe(false);
    expect(shouldTriggerModalEnterDefault(window)).toBe(true);
  });
});

describe('context menu position', () => {
  const viewport = { width: 1000, height: 700 };
  it('keeps the menu inside the right and bottom edges', () => {
    expect(contextMenuPosition(950, 100, 3, viewport)).toEqual({ left: 790, top: 100 });
    expect(contextMenuPosition(100, 690, 5, viewport)).toEqual({ left: 100, top: 500 });
  });
  it('never opens above or left of the window', () => {
    expect(contextMenuPosition(50, 50, 30, { width: 150, height: 300 })).toEqual({
      left: 0,
      top: 0,
    });
  });
});

describe('folder chooser', () => {
  it('lists the tree depth first and disables the moved folder and its subtree', () => {
    const rows = moveTargetRows(tree, { excludeFolderId: 'p', allowRoot: true });
    expect(rows.map((r) => [r.key, r.depth, r.disabled, r.path])).toEqual([
      ['root', 0, false, ''],
      ['folder:w', 0, false, 'Work'],
      ['folder:p', 1, true, 'Work / Products'],
      ['folder:x', 2, true, 'Work / Products / Extra'],
      ['folder:h', 0, false, 'Home'],
    ]);
    expect(moveTargetRows(tree).some((r) => r.key === 'root' || r.disabled)).toBe(false);
  });

  it('filters by name and path, in any case', () => {
    const rows = moveTargetRows(tree, { allowRoot: true });
    expect(filterMoveTargets(rows, ' products ').map((r) => r.key)).toEqual([
      'folder:p',
      'folder:x',
    ]);
    expect(filterMoveTargets(rows, 'TOP').map((r) => r.key)).toEqual(['root']);
    expect(filterMoveTargets(rows, 'zzz')).toEqual([]);
    expect(filterMoveTargets(rows, '  ')).toHaveLength(5);
  });

  it('arrows wrap and skip disabled rows', () => {
    const rows = moveTargetRows(tree, { excludeFolderId: 'p', allowRoot: true });
    const first = activeMoveTarget(rows, null);
    expect(first?.key).toBe('root');
    expect(stepMoveTarget(rows, first, -1)?.key).toBe('folder:h');
    expect(stepMoveTarget(rows, rows[1], 1)?.key).toBe('folder:h');
    expect(stepMoveTarget(rows, rows[4], 1)?.key).toBe('root');
    expect(activeMoveTarget(rows, 'folder:p')?.key).toBe('root');
    expect(stepMoveTarget([], undefined, 1)).toBeUndefined();
  });
});

describe('keyboard shortcuts dialog', () => {
  it('shows the keys as pressed on Linux, in the menu order', () => {
    expect(SHORTCUT_ROWS.map((r) => r.keys)).toEqual([
      'Ctrl+N',
      'Ctrl+Shift+N',
      'Ctrl+Alt+N',
      'Ctrl+W',
      'Ctrl+Q',
      'Ctrl+,',
      'Ctrl+K',
      'Ctrl+F',
      'Ctrl+B',
      'Ctrl+I',
      'F9',
      'Ctrl+Shift+S',
      'F11',
      'Ctrl+M',
      'Ctrl+Z / Ctrl+Shift+Z',
      'Ctrl+X / Ctrl+C / Ctrl+V',
      'Ctrl+A',
      'Esc',
    ]);
  });
});
