import { afterEach, describe, expect, it, vi } from 'vitest';
import { pickedImageFromShellClipboard } from '../features/editor/imageImport';
import { bytesToBase64 } from '../domain/base64';
import { clipboardMayHoldShellImage, readShellClipboardImage } from './clipboardImage';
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

describe('the clipboard image read through the shell', () => {
  it('decodes the bytes, keeps null for no image and no bytes over the limit', async () => {
    let answer: unknown = {
      mediaType: 'image/png',
      byteLength: 3,
      bytesBase64: bytesToBase64(Uint8Array.of(7, 8, 9)),
    };
    const { shell } = installFakeShell(() => answer);
    await expect(readShellClipboardImage()).resolves.toEqual({
      mediaType: 'image/png',
      byteLength: 3,
      bytes: Uint8Array.of(7, 8, 9),
    });
    expect(shell.invoke).toHaveBeenCalledWith('vx_read_clipboard_image');
    answer = { mediaType: 'image/gif', byteLength: 10485761 };
    await expect(readShellClipboardImage()).resolves.toEqual({
      mediaType: 'image/gif',
      byteLength: 10485761,
      bytes: null,
    });
    answer = null;
    await expect(readShellClipboardImage()).resolves.toBeNull();
  });

  it('is checked like a pasted file: type and size refused with their alerts', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    let answer: unknown = {
      mediaType: 'image/webp',
      byteLength: 2,
      bytesBase64: bytesToBase64(Uint8Array.of(1, 2)),
    };
    installFakeShell(() => answer);
    await expect(pickedImageFromShellClipboard()).resolves.toEqual({
      name: 'image.webp',
      mediaType: 'image/webp',
      bytes: Uint8Array.of(1, 2),
    });
    answer = { mediaType: 'image/png', byteLength: 10485761 };
    await expect(pickedImageFromShellClipboard()).resolves.toBeNull();
    expect(alert).toHaveBeenLastCalledWith(
      'Attachment "image.png" is larger than the 10 MiB limit',
    );
    answer = { mediaType: 'image/bmp', byteLength: 4, bytesBase64: 'AAAAAA==' };
    await expect(pickedImageFromShellClipboard()).resolves.toBeNull();
    expect(alert).toHaveBeenLastCalledWith('Unsupported attachment type: image/bmp');
    answer = null;
    alert.mockClear();
    await expect(pickedImageFromShellClipboard()).resolves.toBeNull();
    expect(alert).not.toHaveBeenCalled();
  });
});
