import { describe, expect, it, vi } from 'vitest';
import {
  clipboardImageFile,
  defaultNameForMediaType,
  imageFilesFromDataTransfer,
  mediaTypeFromFilename,
  normalizeImageMediaType,
  pickedImageFromFile,
  resolveImageMediaType,
  stripForeignImagesFromPastedHtml,
  validateImageBytes,
} from './imageImport';

function transfer(
  files: File[],
  items?: Array<{ kind: string; type: string; file: File | null }>,
): DataTransfer {
  return {
    files,
    items: (items ?? files.map((file) => ({ kind: 'file', type: file.type, file }))).map(
      (item) => ({
        kind: item.kind,
        type: item.type,
        getAsFile: () => item.file,
      }),
    ),
  } as unknown as DataTransfer;
}

describe('media types and names', () => {
  it.each([
    ['image/png', 'image/png'],
    [' IMAGE/PNG ; charset=binary', 'image/png'],
    ['image/jpeg;q=1', 'image/jpeg'],
    ['', ''],
  ])('normalises %j to %j', (raw, expected) => {
    expect(normalizeImageMediaType(raw)).toBe(expected);
  });

  it.each([
    ['photo.PNG', 'image/png'],
    ['a.b.JPG', 'image/jpeg'],
    ['x.jpeg', 'image/jpeg'],
    ['x.webp', 'image/webp'],
    ['x.gif', 'image/gif'],
    ['gif', 'image/gif'],
    ['x.svg', null],
    ['x.', null],
  ])('the type of %s is %s', (name, expected) => {
    expect(mediaTypeFromFilename(name)).toBe(expected);
  });

  it.each([
    [{ type: 'image/png', name: 'a.jpg' }, 'image/png'],
    [{ type: '', name: 'DROPPED.JPG' }, 'image/jpeg'],
    [{ type: 'application/octet-stream', name: 'a.webp' }, 'image/webp'],
    [{ type: 'text/plain;charset=utf-8', name: 'notes.txt' }, 'text/plain'],
    [{ type: '', name: 'noextension' }, ''],
  ])('resolves %j to %j', (file, expected) => {
    expect(resolveImageMediaType(file)).toBe(expected);
  });

  it.each([
    ['image/png', 'image.png'],
    ['image/jpeg', 'image.jpg'],
    ['image/webp', 'image.webp'],
    ['image/gif', 'image.gif'],
    ['image/tiff', 'image.bin'],
  ])('names a %s without a name %s', (type, expected) => {
    expect(defaultNameForMediaType(type)).toBe(expected);
  });
  it('takes another prefix', () => {
    expect(defaultNameForMediaType('image/gif', 'paste')).toBe('paste.gif');
  });

  it.each([
    [
      { mediaType: 'image/svg+xml', bytes: new Uint8Array(1), originalName: 'a.svg' },
      'Unsupported attachment type: image/svg+xml',
    ],
    [
      {
        mediaType: 'image/png',
        bytes: new Uint8Array(10 * 1024 * 1024 + 1),
        originalName: 'big.png',
      },
      'Attachment "big.png" is larger than the 10 MiB limit',
    ],
    [
      { mediaType: 'image/png', bytes: new Uint8Array(10 * 1024 * 1024), originalName: 'max.png' },
      null,
    ],
  ])('checks %#', (input, expected) => {
    expect(validateImageBytes(input)).toBe(expected);
  });
});

describe('pickedImageFromFile', () => {
  it('names a nameless clipboard image after its type', async () => {
    const file = new File([Uint8Array.of(1)], '', { type: 'image/png' });
    await expect(pickedImageFromFile(file)).resolves.toEqual({
      name: 'image.png',
      mediaType: 'image/png',
      bytes: Uint8Array.of(1),
    });
  });

  it('alerts and gives null for an oversized file before reading it', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const file = new File([], 'big.png', { type: 'image/png' });
    Object.defineProperty(file, 'size', { value: 12 * 1024 * 1024 });
    const read = vi.spyOn(file, 'arrayBuffer');
    await expect(pickedImageFromFile(file)).resolves.toBeNull();
    expect(alert).toHaveBeenCalledWith('Attachment "big.png" is larger than the 10 MiB limit');
    expect(read).not.toHaveBeenCalled();
    alert.mockRestore();
  });

  it('alerts an unsupported type', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    await expect(
      pickedImageFromFile(new File(['x'], 'notes.txt', { type: 'text/plain' })),
    ).resolves.toBeNull();
    expect(alert).toHaveBeenCalledWith('Unsupported attachment type: text/plain');
    alert.mockRestore();
  });
});

describe('files of a transfer', () => {
  const png = new File(['p'], 'a.png', { type: 'image/png' });
  const txt = new File(['t'], 'a.txt', { type: 'text/plain' });
  const jpgByName = new File(['j'], 'B.JPG', { type: '' });

  it('keeps the supported images of a drop in order, by type or name', () => {
    expect(imageFilesFromDataTransfer(transfer([txt, png, jpgByName]))).toEqual([png, jpgByName]);
    expect(imageFilesFromDataTransfer(transfer([]))).toEqual([]);
    expect(imageFilesFromDataTransfer(null)).toEqual([]);
  });

  it('takes the clipboard image by declared type only, parameters allowed', () => {
    const withParam = new File(['p'], '', { type: 'image/png;foo=bar' });
    expect(clipboardImageFile(transfer([withParam]))).toBe(withParam);
    expect(clipboardImageFile(transfer([jpgByName]))).toBeNull();
    expect(
      clipboardImageFile(
        transfer(
          [png],
          [
            { kind: 'string', type: 'text/html', file: null },
            { kind: 'file', type: 'image/png', file: null },
          ],
        ),
      ),
    ).toBe(png);
    expect(clipboardImageFile(transfer([txt]))).toBeNull();
  });
});

describe('stripForeignImagesFromPastedHtml', () => {
  it('drops remote images and keeps this library’s own', () => {
    const html =
      '<p>Hello <img src="https://tracker.example/p.gif"> world</p><img data-attachment-id="a1" alt="x.png" data-width-percent="50"><img src="data:image/png;base64,AA==">';
    expect(stripForeignImagesFromPastedHtml(html)).toBe(
      '<p>Hello  world</p><img data-attachment-id="a1" alt="x.png" data-width-percent="50">',
    );
  });
});
