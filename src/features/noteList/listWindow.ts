/** The rows [start, end) to render for a scroll position, with a margin either side. */
export function visibleRowRange(
  scrollTop: number,
  viewportHeight: number,
  rowHeight: number,
  rowCount: number,
  margin = 8,
): { start: number; end: number } {
  if (rowCount === 0 || rowHeight <= 0) return { start: 0, end: Math.min(rowCount, margin * 2) };
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const shown = Math.ceil(Math.max(0, viewportHeight) / rowHeight) + 1;
  const start = Math.max(0, first - margin);
  const end = Math.min(rowCount, first + shown + margin);
  return { start: Math.min(start, end), end };
}

/** The list title: search results, the scope's name, or the folder's name. */
export function scopeTitle(
  search: string,
  scope: { kind: string; folderId?: string },
  folderName: (id: string) => string | undefined,
): string {
  if (search !== '') return 'Search results';
  switch (scope.kind) {
    case 'all':
      return 'All Notes';
    case 'inbox':
      return 'Inbox';
    case 'archive':
      return 'Archive';
    case 'trash':
      return 'Trash';
    default:
      return (scope.folderId !== undefined && folderName(scope.folderId)) || 'Notes';
  }
}
