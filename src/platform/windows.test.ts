import { afterEach, describe, expect, it } from 'vitest';
import { NotFoundError } from '../domain/errors';
import { installFakeShell, removeFakeShell } from '../../test/testShell';
import { openNoteInNewWindow } from './windows';

afterEach(() => removeFakeShell());

describe('openNoteInNewWindow', () => {
  it('asks the shell for the note window and passes on its typed failure', async () => {
    const { shell } = installFakeShell((_command, args) => {
      if ((args?.payload as { noteId: string }).noteId === 'gone')
        throw { code: 'not-found', message: 'Note not found: gone' };
      return null;
    });
    await openNoteInNewWindow('n1');
    expect(shell.invoke).toHaveBeenCalledWith('vx_open_note_window', { payload: { noteId: 'n1' } });
    await expect(openNoteInNewWindow('gone')).rejects.toBeInstanceOf(NotFoundError);
  });

  it('does nothing in a browser', async () => {
    await expect(openNoteInNewWindow('n1')).resolves.toBeUndefined();
  });
});
