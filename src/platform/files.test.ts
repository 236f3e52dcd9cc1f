import { afterEach, describe, expect, it, vi } from 'vitest';
import { bytesToBase64 } from '../domain/base64';
import { NotFoundError, PersistenceError, ValidationError } from '../domain/errors';
import { readDroppedImageFiles } from './droppedImages';
import { pickImageFile, pickTextFile, saveTextFile } from './files';
import { installFakeShell, removeFakeShell } from '../../test/testShell';

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

const png = {
  name: 'Photo.JPG',
  mediaType: 'image/jpeg',
  bytesBase64: bytesToBase64(Uint8Array.of(1, 2, 3)),
};

describe('pickImageFile inside the shell', () => {
  it('decodes the picked file and keeps null for a cancel', async () => {
    let answer: unknown = png;
    const { shell } = installFakeShell(() => answer);
    await expect(pickImageFile()).resolves.toEqual({
      name: 'Photo.JPG',
      mediaType: 'image/jpeg',
      bytes: Uint8Array.of(1, 2, 3),
    });
    expect(shell.invoke).toHaveBeenCalledWith('vx_pick_import_file');
    answer = null;
    await expect(pickImageFile()).resolves.toBeNull();
  });

  it('rejects with the native refusal as its typed error', async () => {
    installFakeShell(() => {
      throw { code: 'validation', message: 'File exceeds the 10 MiB limit' };
    });
    const failure = await pickImageFile().catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ValidationError);
    expect((failure as Error).message).toBe('File exceeds the 10 MiB limit');
  });
});

/** Makes the next file chooser pick `file` (null: cancel), checking what it accepts. */
function chooseOnClick(file: File | null, accept = 'image/png,image/jpeg,image/webp,image/gif') {
  vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (
    this: HTMLInputElement,
  ) {
    if (file === null) {
      this.dispatchEvent(new Event('cancel'));
      return;
    }
    Object.defineProperty(this, 'files', { value: [file] });
    expect(this.accept).toBe(accept);
    this.dispatchEvent(new Event('change'));
  });
}

describe('pickImageFile in a browser', () => {
  it('reads the chosen file, an empty type becoming application/octet-stream', async () => {
    chooseOnClick(new File([Uint8Array.of(9, 8)], 'shot.png'));
    await expect(pickImageFile()).resolves.toEqual({
      name: 'shot.png',
      mediaType: 'application/octet-stream',
      bytes: Uint8Array.of(9, 8),
    });
  });

  it('gives null when the chooser is cancelled', async () => {
    chooseOnClick(null);
    await expect(pickImageFile()).resolves.toBeNull();
  });

  it('refuses a file over 10 MiB by its size, without reading it', async () => {
    const huge = new File([], 'huge.png', { type: 'image/png' });
    Object.defineProperty(huge, 'size', { value: 10 * 1024 * 1024 + 1 });
    const read = vi.spyOn(huge, 'arrayBuffer');
    chooseOnClick(huge);
    await expect(pickImageFile()).rejects.toThrow('File exceeds the 10 MiB limit');
    expect(read).not.toHaveBeenCalled();
  });
});

describe('pickTextFile and saveTextFile inside the shell', () => {
  it('gives the empty text for an empty file, null for a cancel', async () => {
    let answer: unknown = { contents: '' };
    installFakeShell(() => answer);
    await expect(pickTextFile()).resolves.toBe('');
    answer = null;
    await expect(pickTextFile()).resolves.toBeNull();
  });

  it('sends the proposed name, the contents and the purpose, not the media type', async () => {
    const { shell } = installFakeShell(() => false);
    await expect(saveTextFile('library.json', '{}', 'text/plain')).resolves.toBe(false);
    expect(shell.invoke).toHaveBeenCalledWith('vx_save_text_file', {
      payload: { defaultName: 'library.json', contents: '{}', purpose: 'exportLibrary' },
    });
    await saveTextFile('note.html', '<p>', 'text/html', 'exportNoteHtml');
    expect(shell.invoke).toHaveBeenLastCalledWith('vx_save_text_file', {
      payload: { defaultName: 'note.html', contents: '<p>', purpose: 'exportNoteHtml' },
    });
  });

  it('names what a JSON file is opened for', async () => {
    const { shell } = installFakeShell(() => null);
    await pickTextFile();
    expect(shell.invoke).toHaveBeenLastCalledWith('vx_pick_text_file', {
      payload: { purpose: 'importLibrary' },
    });
    await pickTextFile('importLegacy');
    expect(shell.invoke).toHaveBeenLastCalledWith('vx_pick_text_file', {
      payload: { purpose: 'importLegacy' },
    });
  });

  it('turns a plain text refusal into a persistence error', async () => {
    installFakeShell(() => {
      throw 'Cannot write file: denied';
    });
    const failure = await saveTextFile('a.json', '{}').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(PersistenceError);
    expect((failure as Error).message).toBe('Cannot write file: denied');
  });
});

describe('pickTextFile in a browser', () => {
  const json = 'application/json,.json';

  it('reads a library file of more than 10 MiB whole', async () => {
    const text = `{"images":"${'A'.repeat(12 * 1024 * 1024)}"}`;
    chooseOnClick(new File([text], 'library.json', { type: 'application/json' }), json);
    const picked = await pickTextFile();
    expect(picked?.length).toBe(text.length);
    expect(picked).toBe(text);
  });

  it('gives null when the chooser is cancelled', async () => {
    chooseOnClick(null, json);
    await expect(pickTextFile()).resolves.toBeNull();
  });
});

describe('saveTextFile in a browser', () => {
  it('downloads the contents under the name and revokes the URL a second later', async () => {
    vi.useFakeTimers();
    try {
      const created: Blob[] = [];
      const create = vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
        created.push(blob as Blob);
        return 'blob:test/1';
      });
      const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
      let downloaded = '';
      vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
        this: HTMLAnchorElement,
      ) {
        downloaded = `${this.download} ${this.href}`;
      });
      await expect(saveTextFile('note.html', '<p>x</p>', 'text/html')).resolves.toBe(true);
      expect(create).toHaveBeenCalledOnce();
      expect(created[0]!.type).toBe('text/html');
      expect(downloaded).toBe('note.html blob:test/1');
      vi.advanceTimersByTime(999);
      expect(revoke).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(revoke).toHaveBeenCalledWith('blob:test/1');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('readDroppedImageFiles', () => {
  it('is empty outside the shell', async () => {
    await expect(readDroppedImageFiles(['/a.png'])).resolves.toEqual([]);
  });

  it('makes no native call when no path is an image', async () => {
    const { shell } = installFakeShell();
    await expect(readDroppedImageFiles(['/notes.txt', '/b.jpeg.txt'])).resolves.toEqual([]);
    expect(shell.invoke).not.toHaveBeenCalled();
  });

  it('sends the normalised image paths in order and decodes the reply', async () => {
    const { shell } = installFakeShell(() => [png]);
    const files = await readDroppedImageFiles([
      ' file:///tmp/My%20Photo.JPG ',
      '/tmp/notes.txt',
      '/tmp/b.gif',
    ]);
    expect(shell.invoke).toHaveBeenCalledWith('vx_read_dropped_import_files', {
      payload: { paths: ['/tmp/My Photo.JPG', '/tmp/b.gif'] },
    });
    expect(files).toEqual([
      { name: 'Photo.JPG', mediaType: 'image/jpeg', bytes: Uint8Array.of(1, 2, 3) },
    ]);
  });

  it('fails with the native message when one file is refused', async () => {
    installFakeShell(() => {
      throw { code: 'validation', message: 'File exceeds the 10 MiB limit' };
    });
    await expect(readDroppedImageFiles(['/a.png', '/b.png'])).rejects.toThrow(
      new ValidationError('File exceeds the 10 MiB limit'),
    );
  });

  it('keeps the native not-found message unchanged', async () => {
    installFakeShell(() => {
      throw { code: 'not-found', message: 'Cannot read file: gone' };
    });
    const failure = await readDroppedImageFiles(['/a.png']).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(NotFoundError);
    expect((failure as Error).message).toBe('Cannot read file: gone');
  });
});
