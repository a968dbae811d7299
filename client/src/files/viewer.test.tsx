import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { ImageViewer } from './ImageViewer';
import { StoredImage } from './StoredImage';
import { clampIndex, viewerKey, viewerTitle } from './viewer';

describe('viewer rules', () => {
  it.each([
    ['ArrowRight', 2, 3, 0],
    ['ArrowLeft', 0, 3, 2],
    ['ArrowRight', 0, 3, 1],
    ['Escape', 1, 3, null],
    ['ArrowRight', 0, 1, undefined],
    ['Enter', 0, 3, undefined],
  ])('%s at %i of %i gives %s', (key, index, count, next) => {
    expect(viewerKey(key, index, count)).toBe(next);
  });

  it('clamps the start and titles by position', () => {
    expect([clampIndex(9, 3), clampIndex(-2, 3), clampIndex(1, 0)]).toEqual([2, 0, 0]);
    expect([viewerTitle('a.png', 1, 3), viewerTitle('a.png', 0, 1)]).toEqual(['a.png · 2 / 3', 'a.png']);
  });
});

const images = ['a', 'b', 'c'].map((n) => ({ url: `http://store/${n}.png`, name: `${n}.png` }));

describe('ImageViewer', () => {
  it('steps with keys and buttons, wraps, and closes on the backdrop only', () => {
    const onClose = vi.fn();
    render(<ImageViewer images={images} start={7} onClose={onClose} />);
    const title = () => screen.getByTestId('image-viewer-title').textContent;
    expect(title()).toBe('c.png · 3 / 3');
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(title()).toBe('a.png · 1 / 3');
    fireEvent.click(screen.getByTitle('Anterior (←)'));
    expect(title()).toBe('c.png · 3 / 3');
    fireEvent.click(screen.getByRole('button', { name: 'b.png' }));
    expect(title()).toBe('b.png · 2 / 3');
    fireEvent.click(screen.getByTestId('image-viewer-title'));
    fireEvent.click(screen.getByTestId('image-viewer-strip'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('image-viewer'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(screen.getByTitle('Descargar').getAttribute('href')).toBe('http://store/b.png');
  });

  it('has no steps or strip for one image and nothing for none', () => {
    const { unmount } = render(<ImageViewer images={images.slice(0, 1)} onClose={() => {}} />);
    expect(screen.queryByTitle('Siguiente (→)')).toBeNull();
    expect(screen.queryByTestId('image-viewer-strip')).toBeNull();
    expect(screen.getByTitle('Cerrar (Esc)')).toBeTruthy();
    unmount();
    render(<ImageViewer images={[]} onClose={() => {}} />);
    expect(screen.queryByTestId('image-viewer')).toBeNull();
  });
});

describe('StoredImage', () => {
  it('turns to the failed box when the picture cannot load in a browser', async () => {
    const onLoadError = vi.fn();
    render(<StoredImage src="http://store/a.png" storageKey="c1/a.png" alt="a" onLoadError={onLoadError} />);
    fireEvent.error(await screen.findByAltText('a'));
    expect(onLoadError).toHaveBeenCalled();
    expect((await screen.findByTestId('stored-image-failed')).getAttribute('title')).toBe('Imagen no disponible sin conexión');
  });

  it('shows nothing of a local-only address outside the desktop', async () => {
    render(<StoredImage src="vemra-local://c1/a.png" storageKey="c1/a.png" />);
    await screen.findByTestId('stored-image-failed');
  });
});
