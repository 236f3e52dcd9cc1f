import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Folder, NoteSummary } from '../../storage';
import { testFolder, testSummary } from '../../../test/testRecords';
import { CommandPalette } from './CommandPalette';
import type { CommandPaletteProps } from './CommandPalette';
import type { CommandPaletteActions, PaletteCommand } from './commandPaletteLogic';

afterEach(cleanup);

const FOLDERS: Folder[] = [testFolder('work', 'Work')];

const notes = (titles: string[]): NoteSummary[] =>
  titles.map((title, i) => testSummary(`n${i}`, title, 'work'));

const noop = () => undefined;
const ACTIONS: CommandPaletteActions = {
  onGoToScope: noop,
  onGoToFolder: noop,
  onGoToNote: vi.fn(),
};
const COMMANDS: PaletteCommand[] = [
  {
    id: 'action:new-note',
    label: 'New Note',
    hint: 'Create a note in the current folder',
    run: noop,
  },
  { id: 'go:back-to-list', label: 'Back to Note List', hint: 'Clear note selection', run: noop },
];

function props(extra: Partial<CommandPaletteProps> = {}): CommandPaletteProps {
  return {
    open: true,
    mode: 'general',
    folders: FOLDERS,
    notes: notes(['Alpha', 'Beta']),
    notesLoading: false,
    commands: COMMANDS,
    onClose: vi.fn(),
    actions: ACTIONS,
    ...extra,
  };
}

const input = () => document.querySelector<HTMLInputElement>('input.command-palette-input')!;
const activeLabel = () => document.querySelector('.command-palette-row.active .label')?.textContent;
const key = (k: string) => fireEvent.keyDown(window, { key: k });
const type = (text: string) => fireEvent.change(input(), { target: { value: text } });

describe('CommandPalette', () => {
  it('renders nothing while closed and names itself by mode', () => {
    const { rerender } = render(<CommandPalette {...props({ open: false })} />);
    expect(document.body.innerHTML).toBe('<div></div>');
    for (const [mode, name, placeholder] of [
      ['general', 'Command palette', 'Type a command or search…'],
      ['notes', 'Go to note', 'Search notes…'],
      ['folders', 'Go to folder', 'Search folders…'],
    ] as const) {
      rerender(<CommandPalette {...props({ mode })} />);
      expect(screen.getByRole('dialog', { name })).toBeTruthy();
      expect(input().placeholder).toBe(placeholder);
    }
  });

  it('keeps the active position while typing, clamped to the rows left', () => {
    render(
      <CommandPalette
        {...props({
          mode: 'notes',
          notes: notes(['Note a', 'Note b', 'Note c', 'Note d', 'Other']),
        })}
      />,
    );
    for (let i = 0; i < 3; i++) key('ArrowDown');
    expect(activeLabel()).toBe('Note d');
    type('note');
    expect(activeLabel()).toBe('Note d');
    type('note b');
    expect(activeLabel()).toBe('Note b');
    expect(input().getAttribute('aria-activedescendant')).toBe('palette-row-note:n1');
  });

  it('wraps with the arrows, runs with Enter and closes on Escape', () => {
    const onClose = vi.fn();
    const onGoToNote = vi.fn();
    render(
      <CommandPalette
        {...props({ mode: 'notes', onClose, actions: { ...ACTIONS, onGoToNote } })}
      />,
    );
    key('ArrowUp');
    expect(activeLabel()).toBe('Beta');
    key('ArrowDown');
    expect(activeLabel()).toBe('Alpha');
    key('Enter');
    expect(onGoToNote).toHaveBeenCalledWith('n0');
    expect(onClose).toHaveBeenCalledOnce();
    key('Escape');
    expect(onClose).toHaveBeenCalledTimes(2);
    // With no rows the arrows stay on 0 and Enter runs nothing.
    type('nothing like it');
    key('ArrowDown');
    key('Enter');
    expect(onGoToNote).toHaveBeenCalledOnce();
  });

  it('starts afresh when the mode changes while open', () => {
    const { rerender } = render(<CommandPalette {...props()} />);
    type('alp');
    key('ArrowDown');
    rerender(<CommandPalette {...props({ mode: 'folders' })} />);
    expect(input().value).toBe('');
    expect(
      document.querySelector('.command-palette-row.active')?.getAttribute('data-palette-index'),
    ).toBe('0');
  });

  it.each([
    ['notes', true, null, 'Loading notes…'],
    ['general', true, null, 'Loading notes…'],
    ['folders', true, null, null],
    ['notes', false, [], 'No matching commands'],
  ] as const)('in %s mode, loading %s, notes %j shows %j', (mode, notesLoading, list, text) => {
    render(<CommandPalette {...props({ mode, notesLoading, notes: list && [...list] })} />);
    const empty = document.querySelector('.command-palette-empty');
    expect(empty?.textContent ?? null).toBe(text);
  });

  it('repeats a group heading each time the group changes', () => {
    render(<CommandPalette {...props({ notes: notes(['Aardvark', 'Zebra']) })} />);
    // Label order mixes the groups: Aardvark (note), All Notes, Archive (go to), ... Zebra (note).
    const headings = [...document.querySelectorAll('.command-palette-list > div')].map(
      (e) => e.textContent,
    );
    expect(headings.slice(0, 3)).toEqual(['Notes', 'Go to', 'Notes']);
  });

  it('makes the row under the pointer active, runs it on click, and closes on a backdrop press only', async () => {
    const onClose = vi.fn();
    render(<CommandPalette {...props({ mode: 'folders', onClose })} />);
    const rows = document.querySelectorAll<HTMLElement>('.command-palette-row');
    fireEvent.mouseMove(rows[2]!);
    expect(rows[2]!.classList.contains('active')).toBe(true);
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector('.command-palette-backdrop')!);
    expect(onClose).toHaveBeenCalledOnce();
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(document.activeElement).toBe(input());
  });
});
