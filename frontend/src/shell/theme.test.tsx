import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { THEME_KEY, useTheme } from './theme';

beforeEach(() => {
  localStorage.clear();
  document.body.removeAttribute('data-theme');
});

describe('useTheme', () => {
  it.each([
    [null, 'dark'],
    ['light', 'light'],
    ['dark', 'dark'],
    ['LIGHT', 'dark'],
  ])('stored %j starts as %j on the body', (stored, expected) => {
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    const { result } = renderHook(() => useTheme());
    expect(result.current[0]).toBe(expected);
    expect(document.body.getAttribute('data-theme')).toBe(expected);
  });

  it('stores a switch and applies it at once; a new start reads it back', () => {
    const { result, unmount } = renderHook(() => useTheme());
    act(() => result.current[1]('light'));
    expect(document.body.getAttribute('data-theme')).toBe('light');
    expect(localStorage.getItem(THEME_KEY)).toBe('light');
    unmount();
    expect(renderHook(() => useTheme()).result.current[0]).toBe('light');
  });
});
