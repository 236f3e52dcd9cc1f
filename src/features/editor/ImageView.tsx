import { NodeViewWrapper, type ReactNodeViewProps } from '@tiptap/react';
import { useEffect, useState, type MouseEvent } from 'react';
import { useAttachmentResolver } from './AttachmentContext';

const SIZES: ReadonlyArray<readonly [string, number]> = [
  ['Small', 50],
  ['Medium', 75],
  ['Large', 100],
];

type Resolution = { state: 'loading' } | { state: 'shown'; url: string } | { state: 'missing' };

function keepSelection(event: MouseEvent): void {
  event.preventDefault();
}

/**
 * Settles once the picture behind `url` is decoded, or failed to be. Shown
 * before then, a picture of megabytes is decoded while the window paints,
 * which holds the window and can leave the picture blank on the screen.
 */
function decoded(url: string): Promise<void> {
  const image = new Image();
  image.src = url;
  return typeof image.decode === 'function'
    ? image.decode().catch(() => undefined)
    : Promise.resolve();
}

/** Shows an image node through an object URL of its attachment, with its size menu. */
export function ImageView({
  editor,
  node,
  selected,
  updateAttributes,
  deleteNode,
}: ReactNodeViewProps) {
  const attachmentId = (node.attrs.attachmentId as string | null) ?? null;
  const alt = (node.attrs.alt as string | null) ?? '';
  const widthPercent = Number(node.attrs.widthPercent ?? 100);
  const { resolveUrl } = useAttachmentResolver();
  const [resolution, setResolution] = useState<Resolution>({ state: 'loading' });

  useEffect(() => {
    if (!attachmentId) return;
    let current = true;
    let created: string | null = null;
    resolveUrl(attachmentId).then(
      (url) => {
        if (!current) {
          if (url) URL.revokeObjectURL(url);
          return;
        }
        if (url) {
          created = url;
          void decoded(url).then(() => {
            if (current) setResolution({ state: 'shown', url });
          });
        } else {
          setResolution((prev) => (prev.state === 'shown' ? prev : { state: 'missing' }));
        }
      },
      () => {
        if (current)
          setResolution((prev) => (prev.state === 'shown' ? prev : { state: 'missing' }));
      },
    );
    return () => {
      current = false;
      if (!created) return;
      const revoked = created;
      URL.revokeObjectURL(revoked);
      setResolution((prev) =>
        prev.state === 'shown' && prev.url === revoked ? { state: 'loading' } : prev,
      );
    };
  }, [attachmentId, resolveUrl]);

  const shown: Resolution = attachmentId ? resolution : { state: 'missing' };

  return (
    <NodeViewWrapper
      className={selected ? 'image-attachment is-selected' : 'image-attachment'}
      contentEditable={false}
      data-drag-handle=""
    >
      {shown.state === 'shown' ? (
        <img src={shown.url} alt={alt} draggable={false} style={{ width: `${widthPercent}%` }} />
      ) : shown.state === 'missing' ? (
        <span className="image-missing" title={`Missing attachment ${attachmentId ?? ''}`}>
          [image unavailable]
        </span>
      ) : (
        <span className="image-loading">Loading image…</span>
      )}
      {shown.state === 'shown' && editor.isEditable && (
        <div className="image-attachment-menu" role="toolbar" aria-label="Image">
          <span className="image-menu-label">Size</span>
          {SIZES.map(([label, value]) => (
            <button
              key={label}
              type="button"
              className={widthPercent === value ? 'image-menu-btn active' : 'image-menu-btn'}
              onMouseDown={keepSelection}
              onClick={() => updateAttributes({ widthPercent: value })}
            >
              {label}
            </button>
          ))}
          <span className="image-menu-divider" />
          <button
            type="button"
            className="image-menu-btn danger"
            onMouseDown={keepSelection}
            onClick={() => deleteNode()}
          >
            Delete image
          </button>
        </div>
      )}
    </NodeViewWrapper>
  );
}
