import { act, cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { draftDocument } from '../../domain/draftContent';
import type { EditorDocument, Note } from '../../domain/types';
import { bytesToBase64 } from '../../domain/base64';
import { installFakeShell, removeFakeShell } from '../../../test/testShell';
import { Editor } from './Editor';
import type { AddImage } from './insertDroppedImages';

const note: Note = {
  id: 'n1',
  folderId: 'inbox',
  title: 'Pics',
  content: {
    type: 'doc',
    content: [{ type: 'paragraph', content: [{ type: 'text', text: 'hello' }] }],
  },
  contentVersion: 1,
  plainText: 'hello',
  createdAt: 0,
  updatedAt: 0,
  revision: 1,
  archivedAt: null,
  trashedAt: null,
};

const file = (name: string) => ({
  name,
  mediaType: 'image/png',
  bytesBase64: bytesToBase64(Uint8Array.of(1, 2)),
});

function boxOf(element: Element): DOMRect {
  const box = (x0: number, y0: number, x1: number, y1: number) =>
    ({
      left: x0,
      top: y0,
      right: x1,
      bottom: y1,
      x: x0,
      y: y0,
      width: x1 - x0,
      height: y1 - y0,
    }) as DOMRect;
  if (element.matches('header.top')) return box(0, 0, 800, 58);
  if (element.matches('.doc-scroll')) return box(0, 58, 800, 600);
  return box(0, 0, 0, 0);
}

let edits: EditorDocument[];
let onAddImage: ReturnType<typeof vi.fn<AddImage>>;

function mount() {
  edits = [];
  let n = 0;
  onAddImage = vi.fn<AddImage>(async () => `att${++n}`);
  return render(
    <Editor
      note={note}
      folderName="Inbox"
      saveStatus="idle"
      saveError={null}
      focusTitleToken={0}
      onEdit={(_title, content) => edits.push(draftDocument(content))}
      onRetry={() => undefined}
      onReload={() => undefined}
      onAddImage={onAddImage}
      onOpenMenu={() => undefined}
    />,
  );
}

const images = () =>
  (edits.at(-1)?.content ?? []).filter((node) => node.type === 'image').map((node) => node.attrs);

// jsdom lays nothing out: ProseMirror's scrolling asks ranges for boxes all the same.
const noRects = () =>
  ({
    length: 0,
    item: () => null,
    [Symbol.iterator]: [][Symbol.iterator],
  }) as unknown as DOMRectList;
Range.prototype.getClientRects ??= noRects;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

beforeEach(() => {
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    return boxOf(this);
  });
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
});

describe('native file drops on the editor', () => {
  it('reads the announced images and inserts them in order', async () => {
    const fake = installFakeShell((command, args) => {
      expect(command).toBe('vx_read_dropped_import_files');
      expect(args).toEqual({ payload: { paths: ['/tmp/a b.png', '/tmp/c.JPG'] } });
      return [file('a b.png'), file('c.JPG')];
    });
    mount();
    act(() =>
      fake.drop({
        type: 'enter',
        paths: ['file:///tmp/a%20b.png', '/tmp/notes.txt', '/tmp/c.JPG'],
      }),
    );
    act(() => fake.drop({ type: 'drop', paths: [], position: { x: 100, y: 300 } }));
    await waitFor(() => expect(images()).toHaveLength(2));
    expect(images()).toEqual([
      { attachmentId: 'att1', alt: 'a b.png', widthPercent: 100 },
      { attachmentId: 'att2', alt: 'c.JPG', widthPercent: 100 },
    ]);
    expect(onAddImage.mock.calls.map((c) => c[0].originalName)).toEqual(['a b.png', 'c.JPG']);
  });

  it('ignores a drop on the toolbar and a drop of no images', async () => {
    const fake = installFakeShell(() => [file('a.png')]);
    mount();
    act(() => fake.drop({ type: 'drop', paths: ['/tmp/a.png'], position: { x: 100, y: 20 } }));
    act(() => fake.drop({ type: 'enter', paths: ['/tmp/a.txt'] }));
    act(() => fake.drop({ type: 'drop', paths: [], position: { x: 100, y: 300 } }));
    act(() => fake.drop({ type: 'enter', paths: ['/tmp/a.png'] }));
    act(() => fake.drop({ type: 'leave' }));
    act(() => fake.drop({ type: 'drop', paths: [], position: { x: 100, y: 300 } }));
    // A later drop on the body is read: only that one reached the shell.
    act(() => fake.drop({ type: 'drop', paths: ['/tmp/a.png'], position: { x: 100, y: 300 } }));
    await waitFor(() => expect(images()).toHaveLength(1));
    const reads = fake.shell.invoke.mock.calls.filter(
      ([command]) => command === 'vx_read_dropped_import_files',
    );
    expect(reads).toHaveLength(1);
  });

  it('shows the native refusal once and inserts nothing', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const fake = installFakeShell(() => {
      throw { code: 'validation', message: 'File exceeds the 10 MiB limit' };
    });
    mount();
    act(() =>
      fake.drop({
        type: 'drop',
        paths: ['/tmp/big.png', '/tmp/small.png'],
        position: { x: 100, y: 300 },
      }),
    );
    await waitFor(() => expect(alert).toHaveBeenCalledWith('File exceeds the 10 MiB limit'));
    expect(alert).toHaveBeenCalledOnce();
    expect(consoleError.mock.calls[0]![0]).toBe('Image drop failed');
    expect(onAddImage).not.toHaveBeenCalled();
    expect(edits).toEqual([]);
  });

  it('ends its subscription when the editor unmounts', () => {
    const fake = installFakeShell();
    const view = mount();
    expect(fake.subscribers()).toBe(1);
    view.unmount();
    expect(fake.subscribers()).toBe(0);
  });
});
