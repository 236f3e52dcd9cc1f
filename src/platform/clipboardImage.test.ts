import { afterEach, describe, expect, it, vi } from 'vitest';
import { pickedImageFromShellClipboard } from '../features/editor/imageImport';
import {
  clipboardMayHoldShellImage,
  decodeShellClipboardImage,
  readShellClipboardImage,
} from './clipboardImage';
import { installFakeShell, removeFakeShell } from '../../test/testShell';

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

const transfer = (types: string[]) => ({ types }) as unknown as DataTransfer;

describe('clipboardMayHoldShellImage', () => {
  it('asks the shell only inside it, and only for a paste that brings no text', () => {
    expect(clipboardMayHoldShellImage(transfer([]))).toBe(false);
    installFakeShell();
    const cases: [string[] | null, boolean][] = [
      [[], true],
      [null, true],
      [['Files'], true],
      [['image/png'], true],
      [['text/plain'], false],
      [['text/html', 'image/png'], false],
      [['Text/Plain'], false],
      [['text/uri-list'], false],
    ];
    for (const [types, expected] of cases) {
      expect(clipboardMayHoldShellImage(types ? transfer(types) : null), String(types)).toBe(
        expected,
      );
    }
  });
});

describe('the shell telling that the clipboard offers an image', () => {
  it('makes every paste ask for it, text and HTML beside it included, until it says otherwise', async () => {
    vi.resetModules();
    const fresh = await import('./clipboardImage');
    const fake = installFakeShell((command) => command === 'vx_clipboard_image_offered');
    expect(fresh.clipboardMayHoldShellImage(transfer(['text/html', 'text/plain']))).toBe(false);
    fresh.watchShellClipboardImage();
    fresh.watchShellClipboardImage();
    expect(fake.shell.listen).toHaveBeenCalledTimes(1);
    await vi.waitFor(() =>
      expect(fresh.clipboardMayHoldShellImage(transfer(['text/html', 'text/plain']))).toBe(true),
    );
    fake.emit('vexalune:clipboard-image-offered', false);
    expect(fresh.clipboardMayHoldShellImage(transfer(['text/html', 'text/plain']))).toBe(false);
    expect(fresh.clipboardMayHoldShellImage(transfer([]))).toBe(true);
    fake.emit('vexalune:clipboard-image-offered', true);
    expect(fresh.clipboardMayHoldShellImage(transfer(['text/plain']))).toBe(true);
  });

  it('keeps a change told before the first answer over that answer', async () => {
    vi.resetModules();
    const fresh = await import('./clipboardImage');
    let answer!: (offered: boolean) => void;
    const fake = installFakeShell(() => new Promise((resolve) => (answer = resolve)));
    fresh.watchShellClipboardImage();
    fake.emit('vexalune:clipboard-image-offered', true);
    answer(false);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.shell.invoke).toHaveBeenCalledWith('vx_clipboard_image_offered');
    expect(fresh.clipboardMayHoldShellImage(transfer(['text/html']))).toBe(true);
  });
});

// The shell's reply: a zero byte, the media type, a zero byte, the bytes.
function shellReply(mediaType: string, bytes: number[]): ArrayBuffer {
  const type = new TextEncoder().encode(mediaType);
  return Uint8Array.from([0, ...type, 0, ...bytes]).buffer;
}

describe('the clipboard image read through the shell', () => {
  it('takes the bytes as they are, NULs included, and null for no image', async () => {
    let answer: unknown = shellReply('image/png', [0, 7, 0, 255]);
    const { shell } = installFakeShell(() => answer);
    await expect(readShellClipboardImage()).resolves.toEqual({
      mediaType: 'image/png',
      bytes: Uint8Array.of(0, 7, 0, 255),
    });
    expect(shell.invoke).toHaveBeenCalledWith('vx_read_clipboard_image');
    answer = shellReply('image/gif', []);
    await expect(readShellClipboardImage()).resolves.toEqual({
      mediaType: 'image/gif',
      bytes: new Uint8Array(0),
    });
    answer = null;
    await expect(readShellClipboardImage()).resolves.toBeNull();
  });

  it('refuses a reply of another form', () => {
    for (const bytes of [[1, 0, 5], [0, 105, 109], []]) {
      expect(() => decodeShellClipboardImage(Uint8Array.from(bytes).buffer), String(bytes)).toThrow(
        'The clipboard image came in an unknown form',
      );
    }
  });

  it('is checked like a pasted file; the shell refuses one over the limit as the picker does', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    let answer: unknown = shellReply('image/webp', [1, 2]);
    const fake = installFakeShell(() => answer);
    await expect(pickedImageFromShellClipboard()).resolves.toEqual({
      name: 'image.webp',
      mediaType: 'image/webp',
      bytes: Uint8Array.of(1, 2),
    });
    answer = shellReply('image/bmp', [0, 0, 0, 0]);
    await expect(pickedImageFromShellClipboard()).resolves.toBeNull();
    expect(alert).toHaveBeenLastCalledWith('Unsupported attachment type: image/bmp');
    answer = null;
    alert.mockClear();
    await expect(pickedImageFromShellClipboard()).resolves.toBeNull();
    expect(alert).not.toHaveBeenCalled();
    fake.shell.invoke.mockRejectedValueOnce({
      code: 'validation',
      message: 'File exceeds the 10 MiB limit',
    });
    await expect(pickedImageFromShellClipboard()).rejects.toThrow('File exceeds the 10 MiB limit');
  });
});
