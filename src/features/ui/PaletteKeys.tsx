// The foot of a palette-like list: the keys that move through it, `act` on
// the active row, and close it.
export function PaletteKeys({ act }: { act: string }) {
  return (
    <div className="command-palette-foot">
      <span>↑↓ navigate</span>
      <span>{`↵ ${act}`}</span>
      <span>esc close</span>
    </div>
  );
}
