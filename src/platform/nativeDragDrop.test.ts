import { describe, expect, it } from 'vitest';
import { isSupportedImagePath } from './droppedImages';
import { normalizeDroppedPath, resolveNativeDragClientPoint } from './nativeDragDrop';

describe('normalizeDroppedPath', () => {
  it.each([
    [
      'a file URL with localhost and an encoded blank',
      'file://localhost/home/me/My%20Pic.png',
      '/home/me/My Pic.png',
    ],
    ['a file URL without host', 'file:///tmp/a.png', '/tmp/a.png'],
    ['a file URL in capitals', 'FILE:///tmp/b.PNG', '/tmp/b.PNG'],
    ['a malformed escape', '  file:///tmp/%E0%A4%A.png ', 'file:///tmp/%E0%A4%A.png'],
    ['a plain path with blanks around it', '  /home/me/pic.jpg\n', '/home/me/pic.jpg'],
    ['a URL of another scheme', 'https://example.com/a.png', 'https://example.com/a.png'],
  ])('%s', (_name, input, expected) => {
    expect(normalizeDroppedPath(input)).toBe(expected);
  });
});

describe('isSupportedImagePath', () => {
  it.each([
    ['/a/b.JPEG', true],
    ['/a/b.jpg', true],
    ['/a/b.Png', true],
    ['/a/b.webp', true],
    ['/a/b.gif', true],
    ['/a/.png', true],
    ['file:///a/photo%20one.GIF', true],
    ['/a/b.jpeg.txt', false],
    ['/a/b.svg', false],
    ['/a/png', false],
    ['', false],
  ])('%s → %s', (path, expected) => {
    expect(isSupportedImagePath(path)).toBe(expected);
  });
});

describe('resolveNativeDragClientPoint', () => {
  const over =
    (box: { x0: number; x1: number; y0: number; y1: number }) => (x: number, y: number) =>
      x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;

  // Each case: the raw point, the editor's box, the point the drop is made at.
  it.each([
    [
      'keeps the raw point when it lies over the editor',
      { x: 300, y: 200 },
      { x0: 0, x1: 400, y0: 0, y1: 400 },
      { x: 300, y: 200 },
    ],
    [
      'halves the point when only the halved point lies over the editor',
      { x: 600, y: 400 },
      { x0: 0, x1: 400, y0: 0, y1: 300 },
      { x: 300, y: 200 },
    ],
    [
      'gives the raw point when neither lies over the editor',
      { x: 900, y: 900 },
      { x0: 0, x1: 100, y0: 0, y1: 100 },
      { x: 900, y: 900 },
    ],
  ])('%s', (_name, raw, editor, expected) => {
    expect(resolveNativeDragClientPoint(raw, 2, over(editor))).toEqual(expected);
  });
});
